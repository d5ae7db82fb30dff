// Turns a server failure into the engine's own error, by its SQLSTATE: a lock that did not
// clear within lock_timeout (55P03) is Locked, a broken key (23505) a KeyViolation with
// the key's fields, a read-only transaction (25006, a standby) ReadOnly, and every other
// failure keeps the server's own message and SQLSTATE as context lines.
#pragma once
#include <string>

#include "engine/EngineError.h"
#include "engine/PgConnection.h"
#include "engine/TableInfo.h"

namespace engine {

// `where` says which database a lost connection was to. `info` names the key of a constraint.
EngineError PgOpenError(const PgFailure& failure, const std::string& table, const std::string& where);
EngineError PgUseError(const PgFailure& failure, const std::string& table, const TableInfo& info,
                       const std::string& where);

}  // namespace engine
