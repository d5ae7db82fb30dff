// The message loop in this process: it returns at once without a main form, and only
// the main form's closing ends it; closing another form does not.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "forms/Application.h"

using forms::Application;

class TPlainForm : public forms::TForm {
  Q_OBJECT
 public:
  using forms::TForm::TForm;
};

TEST(RunTest, WithoutAMainFormRunReturnsAtOnce) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  Application->Run();
  EXPECT_FALSE(Application->Running());
  EXPECT_FALSE(Application->Terminated());
}

TEST(RunTest, ClosingTheMainFormEndsTheLoopAndClosingAnotherDoesNot) {
  TPlainForm* mainForm = nullptr;
  TPlainForm* otherForm = nullptr;
  Application->CreateForm(mainForm);
  Application->CreateForm(otherForm);
  ASSERT_EQ(Application->MainForm(), mainForm);
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    seen.push_back(mainForm->isVisible() ? "main shown" : "main hidden");
    otherForm->show();
    otherForm->close();
    QTimer::singleShot(0, [&] {
      seen.push_back(Application->Running() && !Application->Terminated() ? "still running"
                                                                           : "ended");
      mainForm->close();  // what the close box and Alt+F4 do
      QTimer::singleShot(0, [&] { seen.push_back("after the main form closed"); });
    });
  });
  QTimer safety;  // fails the test rather than hang when the loop does not end
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    seen.push_back("the loop did not end");
    QCoreApplication::quit();
  });
  safety.start(10000);
  Application->Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"main shown", "still running"}));
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Application->Running());
  EXPECT_EQ(Application->MainForm(), mainForm);  // forms live until the application goes
}

#include "RunTest.moc"
