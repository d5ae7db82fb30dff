#include "forms/Form.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QMetaProperty>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/ComponentError.h"
#include "forms/ComponentRegistry.h"
#include "forms/DBGrid.h"
#include "forms/FramePlacement.h"

namespace forms {

// The form's colour is the desktop's button face and its text the desktop's window text:
// roles of the palette it inherits (no palette of its own), so a change of the desktop's
// palette reaches it and every control and repaints them.
TForm::TForm(data::TComponent* Owner) : QWidget(nullptr), data::TComponent(Owner) {
  setFont(QFont(QStringLiteral("Sans Serif"), 8));
  setBackgroundRole(QPalette::Button);
  setForegroundRole(QPalette::WindowText);
  setAutoFillBackground(true);
  for (const bool forward : {true, false}) {
    auto* shortcut = new QShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(shortcut, &QShortcut::activated, this, [this, forward] { Guard([&] { FocusNextGrid(forward); }); });
  }
}

TForm::~TForm() {
  if (Application != nullptr) Application->FormDestroyed(this);
  // Taken out first: each deletion sends ChildRemoved, which edits controls_.
  std::vector<QPointer<QWidget>> controls = std::move(controls_);
  controls_.clear();
  for (auto control = controls.rbegin(); control != controls.rend(); ++control) delete *control;
  while (!Components().empty()) delete Components().back();
}

void TForm::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) {
    controls_.emplace_back(static_cast<QWidget*>(event->child()));
  } else if (event->removed()) {
    std::erase_if(controls_, [&](const QPointer<QWidget>& c) { return c == event->child(); });
  }
  QWidget::childEvent(event);
}

std::vector<QWidget*> TForm::Controls() const {
  std::vector<QWidget*> controls;
  for (const auto& control : controls_)
    if (control) controls.push_back(control);
  return controls;
}

QWidget* TForm::FindControl(const std::string& name) const {
  const QString qname = QString::fromStdString(name);
  for (QWidget* control : Controls())
    if (control->objectName() == qname) return control;
  return findChild<QWidget*>(qname);  // one inside a container control
}

data::TComponent* TForm::FindComponent(const std::string& name) const {
  for (data::TComponent* component : Components())
    if (component->Name() == name) return component;
  return nullptr;
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TForm::AfterConstruction() {
  FollowDesktopFont();
  CreateComponents();
  BindFields();
  // Controls inside containers too; Qt's own inner widgets (named qt_...) are not ours.
  for (QWidget* control : findChildren<QWidget*>()) {
    const QString name = control->objectName();
    if (control->accessibleName().isEmpty() && !name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
      control->setAccessibleName(name);
  }
  BindEvents();
  const QString onCreate = property("OnCreate").toString();
  if (!onCreate.isEmpty()) {
    TNotifyEvent handler = EventHandler(onCreate);
    Guard([&] { handler(this); });
  }
}

namespace {

constexpr double kDefaultDesktopPoints = 9.0;  // Qt's own system font on Linux

QRect Scaled(const QRect& r, double factor) {
  return QRect(qRound(r.x() * factor), qRound(r.y() * factor), qRound(r.width() * factor), qRound(r.height() * factor));
}

// The controls a description places in `parent` (inside plain containers too), their own
// fonts, and their places and sizes; a control's inner widgets are its own business.
void ScaleControls(QWidget* parent, double factor) {
  for (QWidget* control : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isWindow() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
    if (control->testAttribute(Qt::WA_SetFont)) {
      QFont font = control->font();
      font.setPointSizeF(font.pointSizeF() * factor);
      control->setFont(font);
    }
    control->setGeometry(Scaled(control->geometry(), factor));
    const QMetaObject* type = control->metaObject();
    if (type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject || type == &QGroupBox::staticMetaObject)
      ScaleControls(control, factor);
  }
}

}  // namespace

void TForm::FollowDesktopFont() {
  const double desktop = QApplication::font().pointSizeF();
  const double factor = desktop / kDefaultDesktopPoints;
  if (desktop <= 0 || factor < 1.01) return;
  QFont own = font();
  own.setPointSizeF(own.pointSizeF() * factor);
  setFont(own);
  ScaleControls(this, factor);
  resize(qRound(width() * factor), qRound(height() * factor));
  const QRect outer = property("outerGeometry").toRect();
  if (outer.isValid()) setProperty("outerGeometry", QRect(outer.topLeft(), Scaled(outer, factor).size()));
}

void TForm::CreateComponents() {
  for (const QString& entry : property("components").toStringList()) {
    const QStringList parts = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2) throw EComponentError::BadDescription(entry.toStdString());
    const ComponentClass* type = FindComponentClass(parts[0].toStdString());
    if (type == nullptr) throw EComponentError::ClassNotFound(parts[0].toStdString());
    data::TComponent* component = type->create(this);
    component->SetName(parts[1].toStdString());
  }
}

// Every property a class below TForm declares is a published field.
void TForm::BindFields() {
  const QMetaObject* meta = metaObject();
  for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    QMetaProperty field = meta->property(i);
    const std::string name = field.name();
    QVariant value;
    if (QWidget* control = FindControl(name)) {
      const QMetaObject* wanted = field.metaType().metaObject();
      if (wanted == nullptr || !control->metaObject()->inherits(wanted))
        throw EComponentError::WrongType(name, control->metaObject()->className());
      value = QVariant::fromValue(static_cast<QObject*>(control));
    } else if (data::TComponent* component = FindComponent(name)) {
      const ComponentClass* type = FindComponentClass(field.metaType());
      if (type != nullptr) value = type->toVariant(component);
      if (!value.isValid()) throw EComponentError::WrongType(name, field.metaType().name());
    } else {
      throw EComponentError::NoComponent(name);
    }
    if (!field.write(this, value)) throw EComponentError::WrongType(name, field.metaType().name());
  }
}

void TForm::BindEvents() {
  for (QWidget* control : findChildren<QWidget*>()) {  // inside containers too
    for (const QByteArray& event : control->dynamicPropertyNames()) {
      if (!event.startsWith("On")) continue;
      const QString method = control->property(event.constData()).toString();
      auto* button = qobject_cast<TButton*>(control);
      if (event != "OnClick" || button == nullptr)
        throw EComponentError::NoEvent(control->objectName().toStdString(), event.toStdString());
      button->SetOnClick(method.isEmpty() ? TNotifyEvent() : EventHandler(method));
    }
  }
}

// The slot is called through the form's own qt_metacall (moc's code, built with ours),
// so an exception it raises travels only through our frames up to the Guard around it.
TNotifyEvent TForm::EventHandler(const QString& method) {
  const QMetaObject* meta = metaObject();
  int index = meta->indexOfMethod(QMetaObject::normalizedSignature(
      (method + QStringLiteral("(QObject*)")).toUtf8().constData()));
  if (index < 0) index = meta->indexOfMethod((method + QStringLiteral("()")).toUtf8().constData());
  if (index < 0) throw EComponentError::NoMethod(method.toStdString());
  return [this, index](QObject* Sender) {
    void* arguments[] = {nullptr, &Sender};  // a slot without the sender reads none of it
    qt_metacall(QMetaObject::InvokeMetaMethod, index, arguments);
  };
}

void TForm::closeEvent(QCloseEvent* event) {
  event->accept();
  Guard([&] {
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
  });
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_) {
    shown_ = true;
    Guard([&] {
      const QRect outer = property("outerGeometry").toRect();
      if (outer.isValid()) new FramePlacement(this, outer);  // a child: ends with the form
    });
  }
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    Guard([&] { FocusFirstControl(); });
  }
  return handled;
}

void TForm::FocusFirstControl() {
  for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
        isAncestorOf(w)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TForm::FocusNextGrid(bool forward) {
  QWidget* from = QApplication::focusWidget();
  if (from == nullptr || !isAncestorOf(from)) from = this;
  const TDBGrid* current = nullptr;  // the grid holding the focus, if one does
  for (QWidget* w = from; w != nullptr && w != this; w = w->parentWidget())
    if (auto* grid = qobject_cast<TDBGrid*>(w)) current = grid;
  QWidget* w = from;
  for (int steps = 0; steps < 10000; ++steps) {  // the chain is a ring; the bound is a guard
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) return;
    auto* grid = qobject_cast<TDBGrid*>(w);
    if (grid != nullptr && grid != current && isAncestorOf(grid) && grid->isEnabled() && grid->isVisibleTo(this)) {
      grid->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace forms
