#include "forms/AccessibleFactory.h"

#include <QAccessibleWidget>

#include "forms/DBGrid.h"
#include "forms/DBGridAccessible.h"
#include "forms/Form.h"

namespace forms {

namespace {

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
  if (auto* grid = qobject_cast<TDBGrid*>(object)) return new TDBGridAccessible(grid);
  // A window's name is its caption when it has no accessible name of its own.
  if (auto* form = qobject_cast<TForm*>(object); form != nullptr && form->isWindow())
    return new QAccessibleWidget(form, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() { QAccessible::installFactory(MakeAccessible); }

}  // namespace forms
