// The one error type of the engine: a status code, a message and context lines
// (table, field, index names where they help). The data layer turns it into
// EDBEngineError; nothing here knows how it is shown.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Status.h"

namespace engine {

class EngineError : public std::runtime_error {
 public:
  EngineError(Status status, std::string message, std::vector<std::string> context = {});

  Status status() const { return status_; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& context() const { return context_; }

 private:
  Status status_;
  std::string message_;
  std::vector<std::string> context_;
};

}  // namespace engine
