// A cursor walks one table in one order (an index, a field list on a server, or the
// default order) within an optional range, with keyset queries over the order's fields
// plus the record's identity: every fetch costs O(log n + k) for k records, whatever the
// table's size, and no fetch ever reads a whole result. Each driver has its own cursor
// behind this interface (SqliteCursor, ...); nothing above the engine knows which.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Values.h"
#include "engine/TableInfo.h"

namespace engine {

struct Record;
class Table;
class BatchStatements;
struct BatchRead;

// The records whose leading order fields lie between start and end, both included,
// compared in the cursor's order (so for a descending field start holds the larger
// value) with the order's own collation. start and end have the same length, one
// value per leading field. A blank value selects the records whose field is blank.
// When start equals end the range is the records with exactly those leading values.
struct Range {
  Values start;
  Values end;
  bool operator==(const Range&) const = default;
};

class Cursor {
 public:
  virtual ~Cursor() = default;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // The fields that order the cursor, as an index: nullptr for the order of the table's
  // identity alone (SQLite's rowid).
  virtual const IndexInfo* index() const = 0;
  virtual const std::optional<Range>& range() const = 0;
  // Throws EngineError InvalidRange when the range has more values than the order fields.
  virtual void SetRange(std::optional<Range> range) = 0;

  // Each returns at most n records, in cursor order, reading at most one more than it
  // returns (the one that shows a range has ended).
  virtual std::vector<Record> First(std::size_t n) = 0;
  virtual std::vector<Record> Last(std::size_t n) = 0;                        // the last n
  virtual std::vector<Record> After(const Record& from, std::size_t n) = 0;   // strictly after from's position
  virtual std::vector<Record> Before(const Record& from, std::size_t n) = 0;  // strictly before it; nearest last
  virtual std::vector<Record> Seek(const Values& key, std::size_t n) = 0;     // first at or after key (leading fields)

  // Jumps step over records in the index without reading them: O(log n + m), no row
  // read but the one returned. The record m places after `from` (1: the next one), or
  // without `from` the one at offset m from the range's start (0: the first); nothing
  // past the end.
  virtual std::optional<Record> Skip(const Record* from, std::uint64_t m) = 0;
  // How many records lie after `from` (without it: from the start) or before it,
  // counting no further than `limit`.
  virtual std::uint64_t CountAfter(const Record* from, std::uint64_t limit) = 0;
  virtual std::uint64_t CountBefore(const Record& from, std::uint64_t limit) = 0;
  // No range, or a range holding leading fields equal: skips and counts keep to it.
  // Under a range between two different values they may count past its end.
  virtual bool RangeInSql() const = 0;

  // The record as stored now, found by the identity of `record` (its values as read say
  // which), if it still exists and lies within the range.
  virtual std::optional<Record> Refind(const Record& record) = 0;

  // The order of the cursor: <0, 0, >0 as a sorts before, with, after b.
  virtual int Compare(const Record& a, const Record& b) const = 0;
  virtual bool InRange(const Record& record) const = 0;
  virtual int Locate(const Record& record) const = 0;  // <0 before the range, 0 within it, >0 after it
  // Whether Compare, InRange and Locate answer without a statement (a server may have to
  // be asked where a collation is its own alone).
  virtual bool ComparesWithoutReads() const = 0;

  // The fields a position in this order needs besides the rowid: the order's, and on a
  // server the primary key's. A record with only these filled in is a place to move from.
  virtual std::vector<std::size_t> PositionFields() const = 0;
  // Opens a cursor in the same order, without a range, on another table of the same
  // driver (a reader in the background); it may be called once this cursor is gone.
  using Opener = std::function<std::unique_ptr<Cursor>(Table& table)>;
  virtual Opener SameOrder() const = 0;

  // A read of a batch (engine/ReadBatch.h): a driver that sends statements together
  // queues the read's statements on `statements` and returns what puts its result
  // together once they have run; otherwise the read runs now (or, asked for only
  // together, is left out) and nothing is returned.
  virtual std::function<void()> Queue(BatchStatements& statements, BatchRead& read) = 0;

  // The SQL of every statement this cursor has prepared so far (for checking plans).
  virtual std::vector<std::string> PreparedSql() const = 0;

 protected:
  Cursor() = default;
};

}  // namespace engine
