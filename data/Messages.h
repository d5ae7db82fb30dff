// Every text the data layer shows, built here and nowhere else. The callers put the
// component's name in front where a message belongs to one (see EDatabaseError).
#pragma once
#include <cstdint>
#include <string>

namespace data::msg {

std::string ClosedDataSet();                       // "Cannot perform this operation on a closed dataset"
std::string OpenDataSet();                         // "Cannot perform this operation on an open dataset"
std::string EmptyDataSet();                        // "Cannot perform this operation on an empty dataset"
std::string ReadOnlyDataSet();                     // "Cannot modify a read-only dataset"
std::string NotEditing();                          // "Dataset not in edit or insert mode"
std::string FieldNotFound(const std::string& field);
std::string FieldRequired(const std::string& displayName);
std::string NoIndexForFields(const std::string& fields);
std::string MissingTableName();
std::string CircularLink();
std::string DamagedTable(const std::string& table);  // changes refused since its file was found damaged
std::string EngineErrorCode(std::uint16_t code);   // "Engine error $%.4x"
// The same sentence as the engine's own InitFailed message; built here as well so that
// an engine that cannot start shows this line alone, whatever its error carries.
std::string EngineInitFailed(std::uint16_t code);

}  // namespace data::msg
