// The PostgreSQL driver's cursor: keyset reads (PgKeysetQuery) over an index's columns, a
// field list, or the primary key, then the row identity; never OFFSET, never more than
// one record past those asked for. Statements are prepared once per shape on the
// table's connection. Where a key lies against the range, and how two records compare,
// is worked out here where that gives the server's answer (PgClientOrder); otherwise the
// server says, with its own collations, in one short statement. A key whose values equal
// an equality range's byte for byte is known to lie in it without asking.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "engine/Cursor.h"
#include "engine/PgConnection.h"
#include "engine/PgKeysetQuery.h"

namespace engine {

class PgTable;

class PgCursor final : public Cursor {
 public:
  // `index` orders the cursor (owned by the table's info, or by `own` for a field list);
  // `unique`: it holds each key once.
  PgCursor(PgTable& table, const IndexInfo* index, std::unique_ptr<IndexInfo> own, PgKeysetQuery query, bool unique);
  ~PgCursor() override;

  const IndexInfo* index() const override { return index_; }
  const std::optional<Range>& range() const override { return range_; }
  void SetRange(std::optional<Range> range) override;

  std::vector<Record> First(std::size_t n) override;
  std::vector<Record> Last(std::size_t n) override;
  std::vector<Record> After(const Record& from, std::size_t n) override;
  std::vector<Record> Before(const Record& from, std::size_t n) override;
  std::vector<Record> Seek(const Values& key, std::size_t n) override;
  std::optional<Record> Skip(const Record* from, std::uint64_t m) override;
  std::uint64_t CountAfter(const Record* from, std::uint64_t limit) override;
  std::uint64_t CountBefore(const Record& from, std::uint64_t limit) override;
  bool RangeInSql() const override { return true; }  // also a range between two values
  std::optional<Record> Refind(const Record& record) override;

  int Compare(const Record& a, const Record& b) const override;
  bool InRange(const Record& record) const override;
  int Locate(const Record& record) const override;
  std::vector<std::size_t> PositionFields() const override;  // the order's fields and the primary key's
  Opener SameOrder() const override;
  std::vector<std::string> PreparedSql() const override;

 private:
  using Shape = std::tuple<TierShape, std::vector<bool>, std::vector<bool>>;  // tier, range start/end blanks
  // A place to read from: a position, and the record it is (whose identity a Rowid tier binds).
  struct From {
    std::optional<Position> position;
    const Record* record = nullptr;
  };
  From At(const Record& record) const;
  From RangeStart() const;  // the start of a range between two values, else nowhere
  From RangeEnd() const;
  PgResult RunTier(const TierShape& tier, const From& from, std::uint64_t last);
  std::vector<Record> Read(Direction direction, const From& from, std::size_t n);
  std::optional<Record> SkipOver(const From& from, std::uint64_t skip);
  std::uint64_t Count(Direction direction, const From& from, std::uint64_t limit);
  Values KeyOf(const Record& record) const;
  int Locate(const Values& key) const;  // <0 before the range, 0 inside, >0 after it
  // Whether a sorts before b, and whether they are equal, over as many values as both have
  // (the order's fields, then the identity's).
  std::pair<bool, bool> Order(const Values& a, const Values& b) const;
  int Precedes(const Values& a, const Values& b) const;  // client_ over as many values as both have
  bool GeneralRange() const { return range_ && fixed_.empty() && !range_->start.empty(); }
  PgResult Ask(std::map<std::vector<bool>, PgConnection::Prepared>& cache, const std::vector<bool>& shape,
               const std::function<std::string(std::vector<unsigned>&)>& sql, const std::vector<const Value*>& values) const;

  PgTable& table_;
  const IndexInfo* index_;
  std::unique_ptr<IndexInfo> own_;
  PgKeysetQuery query_;
  std::vector<KeyField> keys_;
  PgClientOrder client_;  // the order's fields, then the identity's
  bool unique_;
  std::optional<Range> range_;
  Values fixed_;  // the leading values held equal when the range's start equals its end
  std::map<Shape, PgConnection::Prepared> reads_;
  mutable std::map<std::vector<bool>, PgConnection::Prepared> locates_, compares_;  // by the values' blanks
};

}  // namespace engine
