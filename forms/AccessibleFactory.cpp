#include "forms/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <utility>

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

const QObject* quiet = nullptr;  // the box whose text events are not told now

bool IsTextEvent(QAccessible::Event type) {
  return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated ||
         type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged ||
         type == QAccessible::ValueChanged;
}

// Every event but the quiet box's text events goes on to Qt's bridge, as it would without
// a handler (updateAccessibility hands it to the bridge when no handler is installed).
void TellUnlessQuiet(QAccessibleEvent* event) {
  if (quiet != nullptr && event->object() == quiet && IsTextEvent(event->type())) return;
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(TellUnlessQuiet);
}

}  // namespace

void InstallAccessibleFactory() {
  QAccessible::installFactory(MakeAccessible);
  QAccessible::installUpdateHandler(TellUnlessQuiet);
}

void QuietTextChange(QWidget* box, const std::function<void()>& change) {
  const QObject* before = std::exchange(quiet, box);
  try {
    change();
  } catch (...) {
    quiet = before;
    throw;
  }
  quiet = before;
}

}  // namespace forms
