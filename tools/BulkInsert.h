// BulkInsert: rows appended to one table of a SqliteFile, 64 to a statement (running a
// statement costs more than the row it inserts), the rest one by one on Flush. Add copies
// the values (a blank is NULL); they are in the table's transaction once Flush returns.
// A row the table refuses throws BulkInsertError naming it: the statement that held it is
// done again row by row, so the rows added before it are in and it and those after are not.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Record.h"
#include "engine/Statement.h"
#include "tools/AdminError.h"
#include "tools/SqliteFile.h"

namespace admin {

struct BulkInsertError : AdminError {
  BulkInsertError(const std::string& message, std::uint64_t refusedRow, engine::SqliteFailure why)
      : AdminError(message), row(refusedRow), failure(std::move(why)) {}
  std::uint64_t row;  // from 0, counting every row added
  engine::SqliteFailure failure;
};

class BulkInsert {
 public:
  static constexpr std::size_t kRowsAtOnce = 64;

  BulkInsert(SqliteFile& file, const std::string& table, const std::vector<std::string>& fields);

  void Add(std::initializer_list<std::string_view> row);  // one text per field
  void Add(const engine::Values& row);                     // one value per field
  void Flush();
  std::uint64_t rows() const { return rows_; }  // added so far

 private:
  void Keep(std::size_t slot, const std::string_view* text);  // nullptr: blank
  void Kept();  // a row's values are kept: run the statement once it is full
  void RunOne(std::size_t keptRow);
  SqliteFile& file_;
  std::size_t fields_;
  engine::Statement many_;
  engine::Statement one_;
  std::vector<std::string> kept_;  // kRowsAtOnce rows of texts, reused
  std::vector<bool> blank_;        // per kept value
  std::size_t keptRows_ = 0;
  std::uint64_t rows_ = 0;
};

}  // namespace admin
