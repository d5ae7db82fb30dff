// Which index orders a table for a field list such as "C_Name" or "A;B". Pure: it
// looks only at the index descriptions. Among the indexes a cursor can walk
// (IndexInfo::CanOrderTable: no expression, not partial, a known collation) that are
// not descending, in creation order: the first whose field list equals the given one
// without regard to case; failing that, the first whose field list is led by the
// given one (a compound index led by those fields).
// The SQLite driver orders a table by a field list with it (SqliteTable::OpenCursorOnFields).
#pragma once
#include <string_view>
#include <vector>

#include "engine/TableInfo.h"

namespace engine {

// nullptr when no index fits. The list is read by SplitFieldList (Names.h): blanks
// around the names and empty parts ("C_Name;") are ignored.
const IndexInfo* SelectIndexForFields(const std::vector<IndexInfo>& indexes, std::string_view fieldNames);

}  // namespace engine
