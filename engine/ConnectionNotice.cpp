/*
 * Keeps one pair of callbacks per thread and runs them synchronously on the thread that tells.
 */
#include "engine/ConnectionNotice.h"

#include <utility>

namespace engine {

namespace {
thread_local ConnectionNotice tNotice;
}  // namespace

void SetConnectionNotice(ConnectionNotice notice) { tNotice = std::move(notice); }

void TellConnectionLost(const EngineError& why) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (tNotice.lost) tNotice.lost(why);
}

void TellConnectionBack() {
  if (tNotice.back) tNotice.back();
}

}  // namespace engine
