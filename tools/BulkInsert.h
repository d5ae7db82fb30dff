// BulkInsert: rows appended to one table of a SqliteFile, 64 to a statement (running a
// statement costs more than the row it inserts), the rest one by one on Flush. Add copies
// the texts; they are in the table's transaction once Flush returns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Statement.h"
#include "tools/SqliteFile.h"

namespace admin {

class BulkInsert {
 public:
  BulkInsert(SqliteFile& file, const std::string& table, const std::vector<std::string>& fields);

  void Add(std::initializer_list<std::string_view> row);  // one text per field
  void Flush();
  std::uint64_t rows() const { return rows_; }  // added so far

 private:
  static constexpr std::size_t kRowsAtOnce = 64;
  SqliteFile& file_;
  std::size_t fields_;
  engine::Statement many_;
  engine::Statement one_;
  std::vector<std::string> kept_;  // kRowsAtOnce rows of texts, reused
  std::size_t keptRows_ = 0;
  std::uint64_t rows_ = 0;
};

}  // namespace admin
