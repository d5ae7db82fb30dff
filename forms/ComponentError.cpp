/*
 * Composes the message for each way a form description can fail; the functions return the
 * exception by value, so the caller has to throw it.
 */
#include "forms/ComponentError.h"

namespace forms {

EComponentError EComponentError::ClassNotFound(const std::string& className) {
  return EComponentError("Class " + className + " not found");
}

// The entry is quoted whole: "TTable" alone gives "Invalid component entry 'TTable': expected
// 'TClass name'".
EComponentError EComponentError::BadDescription(const std::string& entry) {
  return EComponentError("Invalid component entry '" + entry + "': expected 'TClass name'");
}

EComponentError EComponentError::NoComponent(const std::string& field) {
  return EComponentError("Field " + field + " has no component of that name");
}

// The type name follows the article "a" unchanged.
EComponentError EComponentError::WrongType(const std::string& field, const std::string& typeName) {
  return EComponentError("Field " + field + " cannot refer to a " + typeName);
}

EComponentError EComponentError::NoMethod(const std::string& method) {
  return EComponentError("Method " + method + " not found");
}

EComponentError EComponentError::NoEvent(const std::string& component, const std::string& event) {
  return EComponentError(component + " has no event " + event);
}

}  // namespace forms
