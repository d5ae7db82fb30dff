/*
 * Passes the hook's callbacks to the engine, turning its error into the text lost expects.
 */
#include "data/ConnectionHook.h"

#include <utility>

#include "data/DatabaseError.h"
#include "engine/ConnectionNotice.h"

namespace data {

void SetConnectionHook(ConnectionHook hook) {
  engine::ConnectionNotice notice;
  // Wrapping an empty lost would make a callable that throws when called.
  if (hook.lost)
    notice.lost = [lost = std::move(hook.lost)](const engine::EngineError& why) { lost(EDBEngineError(why).what()); };
  notice.back = std::move(hook.back);
  engine::SetConnectionNotice(std::move(notice));
}

}  // namespace data
