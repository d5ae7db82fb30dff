/*
 * Prepares a many-row and a one-row INSERT for the same table and keeps copies of the added texts
 * in kept_. Add stores and binds a row at once, and runs the large statement when its last slot is
 * filled; Flush sends a part-filled batch through the one-row statement. The caller must end with
 * Flush, as nothing else writes those last rows.
 */
#include "tools/BulkInsert.h"

#include <sqlite3.h>

#include "engine/Sql.h"

namespace admin {

namespace {

// Two fields and two rows end in "VALUES (?, ?), (?, ?)", so the parameters number 1 to 4, row by
// row.
std::string InsertSql(const std::string& table, const std::vector<std::string>& fields, std::size_t rows) {
  std::string names, values = "(";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    names += (i ? ", " : "") + engine::QuoteIdentifier(fields[i]);
    values += i ? ", ?" : "?";
  }
  values += ")";
  std::string sql = "INSERT INTO " + engine::QuoteIdentifier(table) + " (" + names + ") VALUES " + values;
  for (std::size_t r = 1; r < rows; ++r) sql += ", " + values;
  return sql;
}

// The kept texts stay unchanged until the statement has run, so SQLite need not copy them.
void BindKept(engine::Statement& statement, int position, const std::string& text) {
  int rc = sqlite3_bind_text(statement.get(), position, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) throw engine::SqliteFailure(rc, sqlite3_errstr(rc));
}

}  // namespace

BulkInsert::BulkInsert(SqliteFile& file, const std::string& table, const std::vector<std::string>& fields)
    : file_(file),
      fields_(fields.size()),
      many_(file.Prepare(InsertSql(table, fields, kRowsAtOnce))),
      one_(file.Prepare(InsertSql(table, fields, 1))),
      kept_(kRowsAtOnce * fields.size()) {}

void BulkInsert::Add(std::initializer_list<std::string_view> row) {
  // With two fields, the second kept row starts at slot 2 and binds parameters 3 and 4, since
  // SQLite counts them from 1.
  std::size_t slot = keptRows_ * fields_;
  for (std::string_view text : row) {
    kept_[slot].assign(text);
    BindKept(many_, static_cast<int>(slot + 1), kept_[slot]);
    ++slot;
  }
  ++rows_;
  if (++keptRows_ < kRowsAtOnce) return;
  file_.Run(many_);
  keptRows_ = 0;
}

void BulkInsert::Flush() {
  for (std::size_t r = 0; r < keptRows_; ++r) {
    for (std::size_t f = 0; f < fields_; ++f) BindKept(one_, static_cast<int>(f + 1), kept_[r * fields_ + f]);
    file_.Run(one_);
  }
  keptRows_ = 0;
}

}  // namespace admin
