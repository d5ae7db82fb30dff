// Turns a SQLite failure into the engine's own error, by its extended result code:
// while opening a table (busy = another process holds the file) or while using it
// (busy = the lock did not clear within the busy timeout; constraints name the key).
#pragma once
#include <string>

#include "engine/EngineError.h"
#include "engine/Statement.h"

namespace engine {

EngineError OpenError(const SqliteFailure& failure, const std::string& table);
EngineError UseError(const SqliteFailure& failure, const std::string& table);

}  // namespace engine
