// OurWindow: the program's own window, TForm1, created as the program creates it (the
// application's CreateForm: its description, its components, FormCreate's wiring) on a
// fixture's tables, shown and active so that key events reach its focused grid. The
// application object must exist; one window at a time (Form1 is global).
#pragma once
class TForm1;

namespace bench {

class OurWindow {
 public:
  // Creates Form1 and, unless told not to, shows it; the fixture's alias file must be in use.
  explicit OurWindow(bool show = true);
  void Show();
  ~OurWindow();
  OurWindow(const OurWindow&) = delete;
  OurWindow& operator=(const OurWindow&) = delete;

  TForm1& form() { return *form_; }
  TForm1* operator->() { return form_; }

 private:
  TForm1* form_ = nullptr;
};

}  // namespace bench
