// A cursor walks one table in one order (an index, or the default order) within an
// optional range, with keyset queries over (the index's fields, rowid): every fetch
// costs O(log n + k) for k records, whatever the table's size. Statements are
// prepared once per cursor and reset after every fetch. Blank values sort first in
// an ascending field and last in a descending one, as SQLite sorts them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Record.h"
#include "TableInfo.h"

namespace engine {

class Table;

// The records whose leading index fields lie between start and end, both included,
// compared in the cursor's order (so for a descending field start holds the larger
// value) with the index's own collation. start and end have the same length, one
// value per leading field. A blank value selects the records whose field is blank.
// When start equals end the range is the records with exactly those leading values.
struct Range {
  Values start;
  Values end;
  bool operator==(const Range&) const = default;
};

class Cursor {
 public:
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const IndexInfo* index() const;            // nullptr: the rowid order
  const std::optional<Range>& range() const;
  // Throws EngineError InvalidRange when the range has more values than the index fields.
  void SetRange(std::optional<Range> range);

  // Each returns at most n records, in cursor order, reading at most one more than it
  // returns (the one that shows a range has ended).
  std::vector<Record> First(std::size_t n);
  std::vector<Record> Last(std::size_t n);                        // the last n
  std::vector<Record> After(const Record& from, std::size_t n);   // strictly after from's position
  std::vector<Record> Before(const Record& from, std::size_t n);  // strictly before it; nearest last
  std::vector<Record> Seek(const Values& key, std::size_t n);     // first at or after key (leading fields)

  // The record as stored now, if it still exists and lies within the range.
  std::optional<Record> Refind(std::int64_t rowid);

  // The order of the cursor: <0, 0, >0 as a sorts before, with, after b.
  int Compare(const Record& a, const Record& b) const;
  bool InRange(const Record& record) const;

  // The SQL of every statement this cursor has prepared so far (for checking plans).
  std::vector<std::string> PreparedSql() const;

 private:
  friend class Table;
  struct Impl;
  explicit Cursor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
