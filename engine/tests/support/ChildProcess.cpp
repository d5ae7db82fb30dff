/*
 * Forks, runs the body in the child and folds the wait status into one int for the parent to
 * check.
 */
#include "engine/tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace engine::testing {

int RunInChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Stays 99 when body throws; _exit then skips the exit handlers inherited from the parent.
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

int RunAsNobody(const std::function<int()>& body) {
  if (::geteuid() != 0) return -1;
  // Group first: once the user is no longer root, setgid would be refused.
  return RunInChild([&] { return ::setgid(65534) != 0 || ::setuid(65534) != 0 ? 90 : body(); });
}

}  // namespace engine::testing
