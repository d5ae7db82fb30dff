// A test's body run in a forked child process: as the same user, or as the unprivileged
// user nobody, to meet the file modes a user meets (root ignores them). Whatever the
// child must reach as nobody must be open to others.
#pragma once
#include <functional>

namespace engine::testing {

// The child's exit code: body's result, 99 when it threw, 100 + the signal that ended it.
int RunInChild(const std::function<int()>& body);
// The same as user and group nobody (65534), 90 when the switch failed. Root only: -1 for
// any other user.
int RunAsNobody(const std::function<int()>& body);

}  // namespace engine::testing
