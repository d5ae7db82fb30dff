/*
 * Turns a stop signal into an ordinary call from the event loop, by way of a pipe. The handler
 * sets a flag and writes one byte; the notifier then wakes Read, which empties the pipe, clears
 * the flag and runs the callback under Guard.
 */
#include "forms/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <stdexcept>

#include "forms/Application.h"

namespace forms {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_writeEnd = -1;  // the handler's state: a plain int it reads
volatile sig_atomic_t g_arrived = 0;
struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnStopSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  g_arrived = 1;
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);  // a full pipe: one is there already
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot make the signal pipe");
  g_writeEnd = pipe_[1];
  g_arrived = 0;
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
  // The handlers go first, so that none can write to a closed pipe.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_writeEnd = -1;
  delete notifier_;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

bool StopSignals::Arrived() { return g_arrived != 0; }

void StopSignals::Read() {
  char numbers[16];
  while (::read(pipe_[0], numbers, sizeof numbers) > 0) {
  }
  // Cleared before the callback runs, so that a signal arriving during it shows in Arrived again.
  g_arrived = 0;  // acted on now
  Guard(stop_);
}

}  // namespace forms
