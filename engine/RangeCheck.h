// What both drivers' cursors check in what they are given, so that the rule and its
// error are one: a range (Cursor::SetRange) and a key to seek (Cursor::Seek) against the
// number of fields the cursor orders by.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "engine/Cursor.h"

namespace engine {

// Throws EngineError InvalidRange when the ends differ in length or hold more values
// than the order has fields. `index` names the order in the message (none: "").
void CheckRange(const std::optional<Range>& range, std::size_t orderFields, const std::string& table,
                const IndexInfo* index);
// Throws EngineError InvalidRange when the key holds more values than the order has fields.
void CheckSeekKey(const Values& key, std::size_t orderFields, const std::string& table, const IndexInfo* index);

}  // namespace engine
