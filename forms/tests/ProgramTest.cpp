// A whole program on the shell, run as its own process: the exit code, the last-resort
// box when its form cannot be built, the error box of OnCreate before the window, and
// the ends of the loop. ShellProgram prints what it saw (see programs/ShellProgram.cpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QRegularExpression>

namespace {

struct Outcome {
  int exitCode = -1;
  QString output;
  QString errors;  // stderr
};

Outcome RunShellProgram(const QString& mode) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(SHELL_PROGRAM), {mode});
  Outcome outcome;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "ShellProgram " << mode.toStdString() << " did not end";
    return outcome;
  }
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  outcome.output = QString::fromUtf8(process.readAllStandardOutput());
  outcome.errors = QString::fromUtf8(process.readAllStandardError());
  return outcome;
}

}  // namespace

TEST(ProgramTest, AFormThatCannotBeBuiltEndsInTheLastResortBoxAndExitCode1) {
  struct Case {
    const char* mode;
    const char* message;
  };
  for (const Case& c : {Case{"throw-in-constructor", "Cannot build the window."},
                        Case{"throw-with-full-stop", "Cannot build the window."}}) {
    SCOPED_TRACE(c.mode);
    const Outcome outcome = RunShellProgram(c.mode);
    EXPECT_EQ(outcome.exitCode, 1);
    const QRegularExpression expected(
        QStringLiteral("^reference reset\nbox: Application Error \\| Exception shell::EWindowError "
                       "in module ShellProgram at 0x[0-9a-f]+\\.\\\\n%1\nexit 1\n$")
            .arg(QRegularExpression::escape(c.message)));
    EXPECT_TRUE(expected.match(outcome.output).hasMatch()) << outcome.output.toStdString();
  }
}

// Without an application no box can be shown: the last-resort text goes to stderr, and
// the exit code is 1 as with the box.
TEST(ProgramTest, AnApplicationThatCannotBeMadeEndsInTheLastResortTextOnStderrAndExitCode1) {
  const Outcome outcome = RunShellProgram("no-signal-pipe");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output.toStdString(), "exit 1\n") << "neither the body nor a box ran";
  const QRegularExpression expected(
      QStringLiteral("^Exception std::runtime_error in module ShellProgram at 0x[0-9a-f]+\\.\n"
                     "Cannot make the signal pipe\\.$"),
      QRegularExpression::MultilineOption);
  EXPECT_TRUE(expected.match(outcome.errors).hasMatch()) << outcome.errors.toStdString();
}

TEST(ProgramTest, ANormalRunShowsTheWindowAndEndsWithExitCode0WhenItCloses) {
  const Outcome outcome = RunShellProgram("close");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output.toStdString(), "create\nshown\nloop left\nexit 0\n");
}

TEST(ProgramTest, AFailureInOnCreateIsShownBeforeTheWindowWhichIsShownAfterwards) {
  const Outcome outcome = RunShellProgram("fail-in-create");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output.toStdString(),
            "create\nbox: Shellprogram | tblMain: Cannot open.\nshown\nloop left\nexit 0\n");
}

TEST(ProgramTest, TerminateBeforeTheLoopEndsItWithoutShowingTheWindow) {
  const Outcome outcome = RunShellProgram("terminate-in-create");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output.toStdString(), "create\nloop left\nexit 0\n");
}

// A signal ends the program as closing its window does: the loop ends, exit code 0; a box
// that is up is answered as with Esc first. The test sends it once the window is up.
TEST(ProgramTest, SigtermSigintAndSighupEndTheLoopWithExitCode0) {
  struct Case {
    const char* mode;
    const char* ready;  // the line after which the signal is sent
    const char* output;
  };
  const Case cases[] = {{"wait-for-signal", "shown", "create\nshown\nloop left\nexit 0\n"},
                        {"box-then-signal", "box up", "create\nshown\nbox up\nbox closed: cancel\nloop left\nexit 0\n"}};
  for (const Case& c : cases) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(signal));
      QProcess process;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QT_QPA_PLATFORM", "offscreen");
      process.setProcessEnvironment(environment);
      process.start(QStringLiteral(SHELL_PROGRAM), {c.mode});
      QString output;
      while (!output.contains(QString(c.ready) + "\n") && process.waitForReadyRead(30000))
        output += QString::fromUtf8(process.readAllStandardOutput());
      ASSERT_TRUE(output.contains(QString(c.ready) + "\n")) << output.toStdString();
      ::kill(static_cast<pid_t>(process.processId()), signal);
      if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        FAIL() << "the program did not end on the signal";
      }
      output += QString::fromUtf8(process.readAllStandardOutput());
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 0);
      EXPECT_EQ(output.toStdString(), c.output);
    }
  }
}

// A program asked to end while a call waits (for a lock, a server's answer) stops the
// wait at once and ends; the failure of the call that stopped waiting shows no box.
TEST(ProgramTest, AProgramAskedToEndDuringAWaitStopsTheWaitAndEnds) {
  struct Case {
    const char* mode;
    int signal;  // sent once it waits; 0: the window closes itself during the wait
  };
  for (const Case& c : {Case{"wait-then-signal", SIGTERM}, Case{"wait-then-close", 0}}) {
    SCOPED_TRACE(c.mode);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SHELL_PROGRAM), {c.mode});
    QString output;
    while (!output.contains("waiting\n") && process.waitForReadyRead(30000))
      output += QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_TRUE(output.contains("waiting\n")) << output.toStdString();
    if (c.signal) ::kill(static_cast<pid_t>(process.processId()), c.signal);
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      FAIL() << "the program did not end";
    }
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(output.toStdString(), "create\nshown\nwaiting\nwait stopped\nloop left\nexit 0\n");
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("Table is busy"))
        << "the failure goes to stderr, not to a box";
  }
}
