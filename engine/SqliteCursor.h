// The SQLite driver's cursor: keyset queries over (the index's fields, rowid). Statements
// are prepared once per cursor and reset after every fetch. Blank values sort first in
// an ascending field and last in a descending one, as SQLite sorts them.
#pragma once
#include <memory>

#include "engine/Cursor.h"

namespace engine {

class SqliteTable;

class SqliteCursor final : public Cursor {
 public:
  ~SqliteCursor() override;

  const IndexInfo* index() const override;  // nullptr: the rowid order
  const std::optional<Range>& range() const override;
  void SetRange(std::optional<Range> range) override;

  std::vector<Record> First(std::size_t n) override;
  std::vector<Record> Last(std::size_t n) override;
  std::vector<Record> After(const Record& from, std::size_t n) override;
  std::vector<Record> Before(const Record& from, std::size_t n) override;
  std::vector<Record> Seek(const Values& key, std::size_t n) override;
  std::optional<Record> Refind(const Record& record) override;  // by its rowid
  std::optional<Record> Skip(const Record* from, std::uint64_t m) override;
  std::uint64_t CountAfter(const Record* from, std::uint64_t limit) override;
  std::uint64_t CountBefore(const Record& from, std::uint64_t limit) override;
  bool RangeInSql() const override;
  int Locate(const Record& record) const override;

  int Compare(const Record& a, const Record& b) const override;
  bool InRange(const Record& record) const override;
  std::vector<std::size_t> PositionFields() const override;  // the index's
  Opener SameOrder() const override;                         // the same index by name
  std::vector<std::string> PreparedSql() const override;

 private:
  friend class SqliteTable;
  struct Impl;
  explicit SqliteCursor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
