// How SQLite orders two values of one column, redone in C++ for values held as text:
// blanks first, then numbers (where the column's affinity makes a text a number),
// then texts by the collation (BINARY bytes, NOCASE folding ASCII only, RTRIM
// ignoring trailing spaces). Cursors use it to compare records in their own order.
#pragma once
#include <string>

#include "engine/Record.h"

namespace engine {

enum class Affinity { Text, Numeric, Blob };

// The affinity SQLite gives a column of this declared type (REAL and INTEGER count as Numeric).
Affinity AffinityOf(const std::string& declaredType);

int CompareValues(const Value& a, const Value& b, const std::string& collation, Affinity affinity);

}  // namespace engine
