// Which row a record is, as its driver tells rows apart and finds them again: copied with
// the record and compared for equality, never read above the engine. What it holds is the
// driver's (RowIdAccess.h): SQLite's rowid, and how each value was stored where that
// decides where the record sorts; on a server the identity column's value, the row's
// place, or a hash of the primary key's values (the key itself is among the values).
#pragma once
#include <cstdint>
#include <vector>

namespace engine {

class RowId {
 public:
  RowId() = default;
  // The same row. How its values were stored is no part of which row it is.
  bool operator==(const RowId& other) const { return number_ == other.number_; }

 private:
  friend struct RowIdAccess;
  std::int64_t number_ = 0;
  std::vector<std::uint8_t> storage_;
};

}  // namespace engine
