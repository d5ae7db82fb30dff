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
#include "engine/RowReader.h"
#include "engine/TableInfo.h"
#include "engine/ValueOrder.h"

namespace engine {

struct KeyField {
  std::size_t field;      // position in the table's fields
  std::string column;     // quoted
  bool descending = false;
  std::string collation;  // BINARY, NOCASE, RTRIM; on a server the collation's quoted name ("" the column's own)
  Affinity affinity = Affinity::Text;
  bool nullsLow = true;   // blanks sort below every value (SQLite); a server's default puts them above
  bool neverBlank = false;  // the column cannot hold a blank (NOT NULL): no tier of blanks is read
};

enum class Direction { Forward, Backward };

// A place in the cursor order: the leading key values, with the record that stands there
// when every key value is given (its identity breaks ties: the driver binds it). Without
// a record, `inclusive` says whether records with exactly these leading values are read
// too (a seek) or skipped.
struct Position {
  Values values;
  const Record* record = nullptr;  // outlives the read it is given to
  bool inclusive = true;
};

// The condition a tier puts on the field after its equal ones (or on the rowid).
enum class TierStep : std::uint8_t { None, Rowid, Greater, Less, IsNull, NotNull };

// What a tier's statement returns: its records (LIMIT ?), the one record after skipping
// (LIMIT 1 OFFSET ?), or how many records it has (up to ?). Skipped and counted records
// are stepped over in the index alone: no row of theirs is read.
enum class TierRead : std::uint8_t { Rows, Skip, Count };

// What a tier's SQL depends on, and nothing else: cursors prepare one statement per
// shape and bind the values of each read. Parameters ?1..?n are the non-blank equal
// values, then the value passed by Greater/Less, then the rowid (Rowid), then LIMIT
// (for Skip: OFFSET; for Count: the most it counts).
struct TierShape {
  Direction direction = Direction::Forward;
  std::size_t equal = 0;     // leading fields held equal
  std::vector<bool> blank;   // per equal field: IS NULL rather than = ?
  TierStep step = TierStep::None;
  TierRead read = TierRead::Rows;
  auto operator<=>(const TierShape&) const = default;
};

struct TierParameter {
  const Value* value;
  int type;  // the storage class to bind it as, as the position's record was read (0: text)
};

// The tiers that read from `from` (or from the start, in `direction`) over `keys`, with the
// leading fields held equal to `fixed` (an equality range; `from` agrees with it), in the
// order they are run. Cheap: no SQL is built. Every driver's keyset reads share them.
std::vector<TierShape> KeysetTiers(const std::vector<KeyField>& keys, bool unique, Direction direction,
                                   const std::optional<Position>& from, const Values& fixed);
// The values a tier binds before the identity and LIMIT; they point into `from` and `fixed`.
std::vector<TierParameter> KeysetParameters(const std::vector<KeyField>& keys, const TierShape& tier,
                                            const std::optional<Position>& from, const Values& fixed);
// The record's values of the order's fields, one per key (blank where the record has no such field).
Values KeyValues(const std::vector<KeyField>& keys, const Record& record);

class KeysetQuery {
 public:
  // unique: the index holds each non-blank key once (blanks may repeat, as in SQLite),
  // so from a position with no blank value the tier "same key, later rowid" is empty
  // and is left out.
  KeysetQuery(const TableInfo& info, std::vector<KeyField> keys, bool unique = false);

  const std::vector<KeyField>& keys() const { return keys_; }
  const RowReader& rows() const { return rows_; }  // reads the records every tier selects

  // KeysetTiers over this query's keys.
  std::vector<TierShape> Tiers(Direction direction, const std::optional<Position>& from, const Values& fixed) const;
  std::string Sql(const TierShape& tier) const;

 private:
  RowReader rows_;
  std::string select_;   // SELECT rowid, fields FROM table
  std::string table_;    // quoted
  std::string rowid_;
  std::string orderForward_, orderBackward_;
  std::vector<KeyField> keys_;
  bool unique_ = false;
};

}  // namespace engine
