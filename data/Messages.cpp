/*
 * Builds message texts as fresh strings: fixed sentences, sentences with a caller's name spliced
 * in unchanged, and two with a 16-bit code that go through one shared formatter.
 */
#include "data/Messages.h"

#include <cstdio>

namespace data::msg {

namespace {
// The format must hold exactly one unsigned conversion, as nothing checks it against the argument;
// a result over 127 characters is cut, not overrun.
std::string Hex4(const char* format, std::uint16_t code) {
  char text[128];
  // The cast matters: passed through the variadic call, a uint16_t would become int, while %x
  // takes unsigned.
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(code));
  return text;
}
}  // namespace

std::string ClosedDataSet() { return "Cannot perform this operation on a closed dataset"; }
std::string OpenDataSet() { return "Cannot perform this operation on an open dataset"; }
std::string EmptyDataSet() { return "Cannot perform this operation on an empty dataset"; }
std::string ReadOnlyDataSet() { return "Cannot modify a read-only dataset"; }
std::string NotEditing() { return "Dataset not in edit or insert mode"; }
std::string FieldNotFound(const std::string& field) { return "Field '" + field + "' not found"; }
std::string FieldRequired(const std::string& displayName) {
  return "Field '" + displayName + "' must have a value";
}
// TMasterDataLink::Resolve passes the detail's whole MasterFields text, not just the field in
// excess.
std::string NoIndexForFields(const std::string& fields) { return "No index for fields '" + fields + "'"; }
std::string MissingTableName() { return "Missing TableName property"; }
std::string CircularLink() { return "Circular datalinks are not allowed"; }
std::string DamagedTable(const std::string& table) {
  return "Cannot modify " + table + ": its file is damaged (repair it, then open it again)";
}
// Padded to four lowercase digits: code 10 gives "Engine error $000a".
std::string EngineErrorCode(std::uint16_t code) { return Hex4("Engine error $%.4x", code); }
std::string EngineInitFailed(std::uint16_t code) {
  // Comes to 82 characters with its four digits, within Hex4's buffer.
  return Hex4("An error occurred while attempting to initialize the database engine (error $%.4x)", code);
}

}  // namespace data::msg
