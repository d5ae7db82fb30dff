// EComponentError: a form could not be built from its description (an unknown class, a
// published field or an event naming nothing). Raised during construction, so it ends
// CreateForm. Its messages are made here.
#pragma once
#include <stdexcept>
#include <string>

namespace forms {

class EComponentError : public std::runtime_error {
 public:
  explicit EComponentError(const std::string& text) : std::runtime_error(text) {}

  static EComponentError ClassNotFound(const std::string& className);
  static EComponentError BadDescription(const std::string& entry);
  static EComponentError NoComponent(const std::string& field);
  static EComponentError WrongType(const std::string& field, const std::string& typeName);
  static EComponentError NoMethod(const std::string& method);
  static EComponentError NoEvent(const std::string& component, const std::string& event);
};

}  // namespace forms
