// TApplication: the one application object of the process. It owns the forms created
// through it (the first one is the main form), runs the message loop, and is where every
// exception that leaves one of our event handlers ends: the error box, or nothing for
// EAbort. Exceptions never travel through Qt's frames: wrap every entry from Qt in Guard.
//   Starting -> CreateForm (OnCreate runs here) -> Run: running -> main form closed,
//   Terminate, or SIGTERM/SIGINT/SIGHUP (open boxes answered as with Esc, then the main
//   form closed) -> loop left -> forms destroyed with the application (tables closed, an
//   unposted record dropped).
#pragma once
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "data/Component.h"

class QApplication;

namespace forms {

class StopSignals;
class TForm;

class TApplication : public data::TComponent {
 public:
  // Creates the QApplication (only one may exist) and makes this the global Application;
  // installs the "Database Login" dialog as the data layer's login hook.
  TApplication(int& argc, char** argv);
  ~TApplication() override;  // destroys the forms, the last created first, then Qt

  void Initialize();  // start-up hooks; nothing visible

  // Allocates a T, sets `reference` to it, then constructs it (owner: this application) and
  // runs its AfterConstruction (binding, OnCreate). A failure of construction resets
  // `reference` to nullptr and propagates; a failure inside OnCreate is shown and the
  // form is still created. The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference);

  void Run();        // shows the main form and runs the loop until Terminate or it closes
  void Terminate();  // the loop ends after the current event
  bool Terminated() const { return terminated_; }
  bool Running() const { return running_; }

  // Ends a mouse capture; EAbort: nothing more; otherwise the modal error box.
  void HandleException(std::exception_ptr e);

  // How many exceptions got past an event handler into Qt and were caught only by the
  // last safety net (QApplication::notify). Always 0 unless an entry lacks its Guard.
  int ExceptionsPastQt() const;

  const std::string& Title() const { return title_; }
  TForm* MainForm() const { return mainForm_; }
  QApplication* Qt() const { return qt_.get(); }

  // The text of the error box for an exception's message: "." appended when the message
  // is not empty and its last character is greater than '.'.
  static std::string ErrorBoxText(const std::string& message);
  // The title for the executable's full path, read as through a 256-character buffer:
  // the name without directory, cut at its first ".", every character after the first
  // in lower case.
  static std::string TitleFromPath(const std::string& fullPath);

 private:
  friend class TForm;
  void FormCreated(TForm* form);    // becomes the main form if it is the first
  void FormDestroyed(TForm* form);  // forgets it as main form

  void Stop();  // what a stop signal does

  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<StopSignals> stopSignals_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
};

extern TApplication* Application;

// Hands an exception to Application's handler (to stderr if there is no application).
void HandleException(std::exception_ptr e);

// Runs f; any exception is handed to HandleException. Used at every place Qt calls us.
template <class F>
void Guard(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

// The process entry frame: creates the application, runs body. An exception escaping body
// ends in the box "Application Error" ("Exception %s in module %s at %p.\n%s%s") and the
// exit code 1; otherwise 0. One making the application ends in the same text on stderr
// (no box without it) and the exit code 1.
int RunProgram(int& argc, char** argv, void (*body)());

// The text of that last-resort box for an exception (class name demangled, the module
// holding the address where it was thrown, the offset into that module, the message).
std::string LastResortText(std::exception_ptr e);

}  // namespace forms

#include "forms/Form.h"

namespace forms {

template <class T>
void TApplication::CreateForm(T*& reference) {
  static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);  // code run during construction may use it
  T* form = nullptr;
  try {
    form = ::new (memory) T(this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
  reference = form;
  try {
    form->AfterConstruction();
  } catch (...) {
    reference = nullptr;
    delete form;
    throw;
  }
  FormCreated(form);
}

}  // namespace forms
