/*
 * Stores an error's status, message and context lines, and joins the last two into the text that
 * what() returns.
 */
#include "engine/EngineError.h"

#include <utility>

namespace engine {

namespace {
std::string WhatText(const std::string& message, const std::vector<std::string>& context) {
  std::string text = message;
  for (const auto& line : context) text += "\n" + line;
  return text;
}
}  // namespace

// The base is built first, so WhatText reads both arguments before the members move them.
EngineError::EngineError(Status status, std::string message, std::vector<std::string> context)
    : std::runtime_error(WhatText(message, context)),
      status_(status),
      message_(std::move(message)),
      context_(std::move(context)) {}

}  // namespace engine
