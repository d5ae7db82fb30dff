#include "forms/AccessibleFactory.h"

#include <QAccessibleWidget>

#include "forms/DBGrid.h"
#include "forms/DBGridAccessible.h"
#include "forms/Form.h"
#include "forms/PasswordEdit.h"

namespace forms {

namespace {

// A password field: its name and that it is one, nothing of what it holds. Without a
// text interface Qt's bridge sends none of the edit's text, change or caret events.
class PasswordAccessible : public QAccessibleWidget {
 public:
  explicit PasswordAccessible(QWidget* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.passwordEdit = s.editable = s.focusable = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
  if (auto* grid = qobject_cast<TDBGrid*>(object)) return new TDBGridAccessible(grid);
  if (auto* password = qobject_cast<TPasswordEdit*>(object)) return new PasswordAccessible(password);
  // A window's name is its caption when it has no accessible name of its own.
  if (auto* form = qobject_cast<TForm*>(object); form != nullptr && form->isWindow())
    return new QAccessibleWidget(form, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() { QAccessible::installFactory(MakeAccessible); }

}  // namespace forms
