// The PostgreSQL driver's part of a cursor (KeysetCursor does the rest): each tier a
// keyset read (PgKeysetQuery) over an index's columns, a field list, or the primary key,
// then the row identity, prepared once per shape on the table's connection. A range
// between two values is a condition of every tier. Where a key lies against the range,
// and how two records compare, is worked out here where that gives the server's answer
// (PgClientOrder); otherwise the server says, with its own collations, in one short
// statement.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "engine/CursorReads.h"
#include "engine/PgConnection.h"
#include "engine/PgKeysetQuery.h"

namespace engine {

class PgTable;

class PgCursor final : public CursorReads {
 public:
  // `index` orders the cursor (owned by the table's info, or by `own` for a field list);
  // `unique`: it holds each key once.
  PgCursor(PgTable& table, const IndexInfo* index, std::unique_ptr<IndexInfo> own, PgKeysetQuery query, bool unique);
  ~PgCursor() override;

  const std::string& TableName() const override;
  const IndexInfo* Index() const override { return index_; }
  const std::vector<KeyField>& Keys() const override { return keys_; }
  bool Unique() const override { return unique_; }
  bool RangeInSql() const override { return true; }

  std::vector<Record> Page(const Walk& walk, const TierShape& tier, std::size_t n) override;
  std::optional<Record> Skip(const Walk& walk, const TierShape& tier, std::uint64_t skip) override;
  std::uint64_t Count(const Walk& walk, const TierShape& tier, std::uint64_t limit) override;
  std::optional<Record> Reread(const Record& record) override;
  bool ReadsTogether() const override { return true; }  // in one pipeline per connection
  void QueueTier(BatchStatements& statements, const Walk& walk, const TierShape& tier, std::uint64_t last,
                 bool optional, TierSlot& slot) override;

  bool SameKey(const Values& a, const Values& b) const override { return Order(a, b).second; }
  int Locate(const Values& key, const Record* record, const Range& range, std::size_t n) const override;
  int Compare(const Record& a, const Record& b) const override;
  bool ComparesHere() const override { return client_.complete(); }

  std::vector<std::size_t> PositionFields() const override;  // the order's fields and the primary key's
  Cursor::Opener SameOrder() const override;
  std::vector<std::string> PreparedSql() const override;

 private:
  using Shape = std::tuple<TierShape, std::vector<bool>, std::vector<bool>>;  // tier, range start/end blanks
  // A tier's statement with its values: the tier's, the identity of the record it reads
  // from, a range's ends, then its LIMIT (Skip: OFFSET; Count: the most it counts). The
  // values are copies, so that a batch may run it once the walk is gone.
  struct Bound {
    PgConnection::Prepared* statement;
    Values values;
  };
  Bound Bind(const Walk& walk, const TierShape& tier, std::uint64_t last);
  PgResult RunTier(const Walk& walk, const TierShape& tier, std::uint64_t last);
  // Whether a sorts before b, and whether they are equal, over as many values as both have
  // (the order's fields, then the identity's).
  std::pair<bool, bool> Order(const Values& a, const Values& b) const;
  int Precedes(const Values& a, const Values& b, std::size_t n) const;  // client_ over the first n values
  PgResult Ask(std::map<std::vector<bool>, PgConnection::Prepared>& cache, const std::vector<bool>& shape,
               const std::function<std::string(std::vector<unsigned>&)>& sql, const std::vector<const Value*>& values) const;

  PgTable& table_;
  const IndexInfo* index_;
  std::unique_ptr<IndexInfo> own_;
  PgKeysetQuery query_;
  std::vector<KeyField> keys_;
  PgClientOrder client_;  // the order's fields, then the identity's
  bool unique_;
  std::map<Shape, PgConnection::Prepared> reads_;
  mutable std::map<std::vector<bool>, PgConnection::Prepared> locates_, compares_;  // by the values' blanks
};

}  // namespace engine
