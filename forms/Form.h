// TForm: a window built from a Qt Designer description (.ui, compiled by uic) and the
// owner of everything in it. How a description becomes a form:
//  - Controls are the .ui's widgets (our classes promoted: forms::TEdit, forms::TButton,
//    forms::TDBGrid), made by setupUi(this) in the derived constructor, in .ui order.
//  - Non-visual components are listed in the form's string-list property "components"
//    (stdset="0"), entries "TClass name", made after the constructor in that order
//    through the ComponentRegistry, owned by the form.
//  - Events are string properties naming a slot "Name(QObject* Sender)" or "Name()":
//    "OnCreate" on the form, "OnClick" on a TButton (on the form or inside a container).
//  - Published fields are Q_PROPERTYs (MEMBER) of the derived class; each is bound to the
//    component or control of its name.
//  - The form's rect property "outerGeometry" (stdset="0") places the window frame (see
//    FramePlacement); the .ui's own geometry is the client area Designer shows.
// A form class: `class TForm1 : public forms::TForm { Q_OBJECT Q_PROPERTY(data::TTable*
// tblMain MEMBER tblMain) ... public slots: void FormCreate(QObject* Sender); ... };`, its
// constructor `TForm1(data::TComponent* Owner) : TForm(Owner) { Ui::Form1().setupUi(this); }`.
// forms/tests/ui/GridForm.ui and OrderForm.ui are complete descriptions.
// F6 and Shift+F6 move the focus to the next or the previous grid in the tab order,
// counted from wherever the focus is (a grid's cell editor is its grid), wrapping round:
// between the panes of a window of grids, as Ctrl+Tab leaves one grid for the next control.
// The description's sizes (fonts, places, the window's size) are for the desktop's default
// font, Qt's 9 pt: a larger desktop font scales them all by its ratio to that (16 pt:
// 1.78), the window's designed position staying. A smaller one leaves them as designed.
// AfterConstruction (CreateForm calls it) follows the desktop's font, makes the components, binds fields and events,
// names every control for accessibility and then fires OnCreate, whose failure goes to
// the exception handler. Destruction: the controls, the last created first, then the
// non-visual components, the last created first.
#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "data/Component.h"
#include "forms/NotifyEvent.h"

namespace forms {

class TForm : public QWidget, public data::TComponent {
  Q_OBJECT
 public:
  explicit TForm(data::TComponent* Owner);
  ~TForm() override;

  // Makes the listed components, binds published fields and events, fires OnCreate.
  // Throws EComponentError when the description names what does not exist.
  void AfterConstruction();

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // The child controls in creation order (what destruction undoes from the back).
  std::vector<QWidget*> Controls() const;
  // A control or a non-visual component by name; nullptr when there is none.
  QWidget* FindControl(const std::string& name) const;
  data::TComponent* FindComponent(const std::string& name) const;

 protected:
  void childEvent(QChildEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreateComponents();
  void BindFields();
  void BindEvents();
  TNotifyEvent EventHandler(const QString& method);
  void FollowDesktopFont();
  void FocusFirstControl();
  void FocusNextGrid(bool forward);

  std::vector<QPointer<QWidget>> controls_;
  bool shown_ = false;
  bool activated_ = false;
};

}  // namespace forms
