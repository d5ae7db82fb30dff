// The SQL of a cursor's keyset reads. Reading from a position (v1..vk, rowid) runs
// tiers in order, each one index seek:
//   f1=v1 .. fk=vk AND rowid>r;  f1=v1 .. f(k-1)=v(k-1) AND fk after vk;  ..;  f1 after v1
// "after" follows the field's direction and puts blanks first ascending, last
// descending (so one step may be two tiers). Comparisons carry the index's collation
// on the parameter side and ORDER BY repeats the index's collations and directions
// (or all of them reversed), so every tier is a seek, never a scan or a sort.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Record.h"
#include "engine/TableInfo.h"
#include "engine/ValueOrder.h"

namespace engine {

struct KeyField {
  std::size_t field;      // position in the table's fields
  std::string column;     // quoted
  bool descending = false;
  std::string collation;  // BINARY, NOCASE, RTRIM
  Affinity affinity = Affinity::Text;
};

enum class Direction { Forward, Backward };

// A place in the cursor order: the leading key values, with the rowid when every key
// value is given. Without a rowid, `inclusive` says whether records with exactly these
// leading values are read too (a seek) or skipped.
struct Position {
  Values values;
  std::optional<std::int64_t> rowid;
  bool inclusive = true;
  std::vector<int> types;  // SQLite's storage class of each value as stored; empty: bind as text
};

// One tier: SQL with parameters ?1..?n = values, then the rowid (if any), then LIMIT.
struct Tier {
  std::string sql;
  Values values;
  std::vector<int> types;  // per value: the storage class to bind it as (0: text)
  std::optional<std::int64_t> rowid;
};

class KeysetQuery {
 public:
  // unique: the index holds each non-blank key once (blanks may repeat, as in SQLite),
  // so from a position with no blank value the tier "same key, later rowid" is empty
  // and is left out.
  KeysetQuery(const TableInfo& info, std::vector<KeyField> keys, bool unique = false);

  const std::vector<KeyField>& keys() const { return keys_; }

  // The tiers that read from `from` (or from the start, in `direction`), with the
  // leading fields held equal to `fixed` (an equality range; `from` agrees with it).
  std::vector<Tier> Tiers(Direction direction, const std::optional<Position>& from, const Values& fixed) const;

 private:
  struct Builder;
  std::string select_;   // SELECT rowid, fields FROM table
  std::string rowid_;
  std::string orderForward_, orderBackward_;
  std::vector<KeyField> keys_;
  bool unique_ = false;
};

}  // namespace engine
