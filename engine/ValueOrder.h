// How SQLite orders two values of one column, redone in C++ for values held as text:
// blanks first, then numbers (where the column's affinity makes a text a number),
// then texts by the collation (BINARY bytes, NOCASE folding ASCII only, RTRIM
// ignoring trailing spaces). Whole numbers are compared exactly, also beyond 2^53,
// except in a REAL column, where SQLite holds every number as a double. Cursors use
// it to compare records in their own order.
#pragma once
#include <string>

#include "engine/Values.h"

namespace engine {

enum class Affinity { Text, Numeric, Real, Blob };  // Numeric: INTEGER and NUMERIC

// The affinity SQLite gives a column of this declared type (INTEGER counts as Numeric).
Affinity AffinityOf(const std::string& declaredType);

int CompareValues(const Value& a, const Value& b, const std::string& collation, Affinity affinity);

}  // namespace engine
