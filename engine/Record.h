// Values as the engine hands them out and takes them: every value as text, a blank
// (SQL NULL) as an empty optional. A record is its values in field order plus its
// identity, the rowid (on a server, the primary key). In a table with a field without a
// declared type, where 5 and '5' are different values, and when it holds a blob, a record
// read from the table also carries how each value was stored, so that a cursor finds the
// record's place again.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Value = std::optional<std::string>;
using Values = std::vector<Value>;

struct Record {
  // SQLite's rowid. On a server: the hidden identity column's or an integer key's value,
  // else a hash of the key's values that only tells records apart (PgSchema.h); the
  // server driver finds a record by its key values, never by this number.
  std::int64_t rowid = 0;
  Values values;  // one per field of the table, in field order
  // SQLite's storage class of each value as read (SQLITE_INTEGER ..), one per field; empty
  // when the table has no field without a declared type and the record holds no blob, or
  // when the record was not read.
  std::vector<int> storage = {};

  // How the values were stored is not part of them: a write's check compares the text too.
  bool operator==(const Record& other) const { return rowid == other.rowid && values == other.values; }
};

}  // namespace engine
