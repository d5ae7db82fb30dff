// StopSignals: SIGTERM, SIGINT and SIGHUP (a session logging out, `kill`, Ctrl+C in a
// terminal) run `stop` in the message loop, which ends the program as closing its window
// does. The handler only writes the signal's number into a pipe, all it may safely do;
// a socket notifier on the pipe's other end calls `stop`; until it has, Arrived() says one
// came (for a wait that holds the socket notifiers back). One object per process.
//   default -> caught [constructor]; caught -> default for that signal [its first delivery:
//   a second one ends the process at once]; caught -> default [destructor]
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace forms {

class StopSignals : public QObject {
 public:
  explicit StopSignals(std::function<void()> stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static bool Arrived();  // a stop signal came that `stop` has not yet acted on

 private:
  void Read();

  std::function<void()> stop_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace forms
