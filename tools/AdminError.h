// The two ways a duogrid-admin command stops early: AdminError (exit code 1, the
// command could not be done) and UsageError (exit code 2, the command line asks for
// something that cannot be asked). The message is shown after "duogrid-admin: ".
#pragma once
#include <stdexcept>
#include <string>

namespace admin {

class AdminError : public std::runtime_error {
 public:
  explicit AdminError(const std::string& message) : std::runtime_error(message) {}
};

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace admin
