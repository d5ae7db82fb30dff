// The data layer's errors. EDatabaseError's text is "%s: %s" (the component's name,
// then the message) when a named component raised it. EDBEngineError carries the
// engine's message and context lines, each non-empty line once (compared without
// regard to case), or "Engine error $%.4x" when the engine gave no text. EAbort is
// the silent exception: the application shows nothing for it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine { class EngineError; }

namespace data {

class TComponent;

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& text) : std::runtime_error(text) {}
  // "name: message", or the message alone when the component has no name.
  EDatabaseError(const TComponent* source, const std::string& message);
};

class EDBEngineError : public EDatabaseError {
 public:
  explicit EDBEngineError(const engine::EngineError& error);
  std::uint16_t ErrorCode() const { return code_; }

 private:
  std::uint16_t code_;
};

class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

}  // namespace data
