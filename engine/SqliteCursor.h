// The SQLite driver's part of a cursor (KeysetCursor does the rest): each tier a keyset
// query over (the index's fields, rowid), prepared once per cursor and shape and reset
// after every fetch, so that no read stays open between calls. Blank values sort first in
// an ascending field and last in a descending one, as SQLite sorts them; keys compare
// here, in C++, as SQLite compares them (ValueOrder). A range between two values is not
// in the SQL: a read stops at the first record past it.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/CursorReads.h"
#include "engine/Statement.h"

namespace engine {

class SqliteTable;

class SqliteCursor final : public CursorReads {
 public:
  SqliteCursor(SqliteTable& table, const IndexInfo* index, std::vector<KeyField> keys);
  ~SqliteCursor() override;

  const std::string& TableName() const override;
  const IndexInfo* Index() const override { return index_; }  // nullptr: the rowid order
  const std::vector<KeyField>& Keys() const override { return query_.keys(); }
  bool Unique() const override { return index_ && index_->unique; }
  bool RangeInSql() const override { return false; }

  std::vector<Record> Page(const Walk& walk, const TierShape& tier, std::size_t n) override;
  std::optional<Record> Skip(const Walk& walk, const TierShape& tier, std::uint64_t skip) override;
  std::uint64_t Count(const Walk& walk, const TierShape& tier, std::uint64_t limit) override;
  std::optional<Record> Reread(const Record& record) override;  // by its rowid

  bool SameKey(const Values& a, const Values& b) const override;
  int Locate(const Values& key, const Record* record, const Range& range, std::size_t n) const override;
  int Compare(const Record& a, const Record& b) const override;

  std::vector<std::size_t> PositionFields() const override;  // the index's
  Cursor::Opener SameOrder() const override;                 // the same index by name
  std::vector<std::string> PreparedSql() const override;

 private:
  struct Prepared {
    std::string sql;
    Statement statement;
  };
  Statement& StatementFor(const TierShape& tier);
  // Binds the tier's values, the rowid of the record it reads from, then its LIMIT (Skip:
  // OFFSET; Count: the most it counts).
  void Bind(Statement& s, const Walk& walk, const TierShape& tier, std::uint64_t last) const;
  // The first n key values of a and b compared in the index's order; `aStorage` and
  // `bStorage`: how each record's values were stored, where it says (else: as texts).
  int ComparePrefix(const Values& a, const Values& b, std::size_t n, const std::vector<std::uint8_t>* aStorage = nullptr,
                    const std::vector<std::uint8_t>* bStorage = nullptr) const;

  SqliteTable& table_;
  const IndexInfo* index_;
  KeysetQuery query_;
  std::map<TierShape, Prepared> statements_;  // by the tier's shape: SQL built and prepared once
};

}  // namespace engine
