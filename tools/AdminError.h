// The two ways a duogrid-admin command stops early: AdminError (exit code 1, the
// command could not be done) and UsageError (exit code 2, the command line asks for
// something that cannot be asked). The message is shown after "duogrid-admin: ", and so
// is an engine error's, with its context lines (EngineErrorText).
#pragma once
#include <stdexcept>
#include <string>

#include "engine/EngineError.h"

namespace admin {

class AdminError : public std::runtime_error {
 public:
  explicit AdminError(const std::string& message) : std::runtime_error(message) {}
};

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// The engine's message with its context lines, each after `separator` (by default each on
// a line of its own; check puts them on its report's line after "; ").
inline std::string EngineErrorText(const engine::EngineError& error, const std::string& separator = "\n  ") {
  std::string text = error.message();
  for (const std::string& line : error.context()) text += separator + line;
  return text;
}

}  // namespace admin
