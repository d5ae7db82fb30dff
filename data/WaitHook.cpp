/*
 * Hands the calling thread's hook to the engine by moving it.
 */
#include "data/WaitHook.h"

#include <utility>

namespace data {

void SetWaitHook(WaitHook hook) { engine::SetWaitNotice(std::move(hook)); }

}  // namespace data
