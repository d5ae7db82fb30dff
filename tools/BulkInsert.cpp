/*
 * Gathers rows into one multi-row INSERT and uses a single-row statement for leftovers and for
 * finding a refused row. Add copies its values into kept_ and binds them to many_ as they arrive;
 * Kept then counts the row and runs many_ once the batch is full. Flush sends a partly filled
 * batch through one_, so it has to follow the last Add.
 */
#include "tools/BulkInsert.h"

#include <sqlite3.h>

#include "engine/Sql.h"

namespace admin {

namespace {

// Parameters number from left to right, so field f of row r is parameter r * fields + f + 1. Two
// fields and two rows end in VALUES (?, ?), (?, ?).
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
void BindKept(engine::Statement& statement, int position, const std::string& text, bool blank) {
  int rc = blank ? sqlite3_bind_null(statement.get(), position)
                 : sqlite3_bind_text(statement.get(), position, text.data(), static_cast<int>(text.size()),
                                     SQLITE_STATIC);
  if (rc != SQLITE_OK) throw engine::SqliteFailure(rc, sqlite3_errstr(rc));
}

}  // namespace

BulkInsert::BulkInsert(SqliteFile& file, const std::string& table, const std::vector<std::string>& fields)
    : file_(file),
      fields_(fields.size()),
      many_(file.Prepare(InsertSql(table, fields, kRowsAtOnce))),
      one_(file.Prepare(InsertSql(table, fields, 1))),
      kept_(kRowsAtOnce * fields.size()),
      blank_(kRowsAtOnce * fields.size()) {}

void BulkInsert::Keep(std::size_t slot, const std::string_view* text) {
  blank_[slot] = text == nullptr;
  // A blank leaves the slot's earlier text in place; blank_ alone decides that NULL is bound.
  if (text) kept_[slot].assign(*text);
  BindKept(many_, static_cast<int>(slot + 1), kept_[slot], blank_[slot]);
}

void BulkInsert::Add(std::initializer_list<std::string_view> row) {
  // With 3 fields and 2 rows kept, the new row starts at slot 6, which is parameter 7.
  std::size_t slot = keptRows_ * fields_;
  for (const std::string_view& text : row) Keep(slot++, &text);
  Kept();
}

void BulkInsert::Add(const engine::Values& row) {
  std::size_t slot = keptRows_ * fields_;
  for (const engine::Value& value : row) {
    const std::string_view text = value ? std::string_view(*value) : std::string_view();
    Keep(slot++, value ? &text : nullptr);
  }
  Kept();
}

void BulkInsert::Kept() {
  ++rows_;
  if (++keptRows_ < kRowsAtOnce) return;
  try {
    many_.Run();
  } catch (const engine::SqliteFailure& failure) {
    // Only this statement was undone: its rows one by one find the one refused.
    for (std::size_t r = 0; r < keptRows_; ++r) RunOne(r);
    throw BulkInsertError(file_.file().string() + ": " + failure.what(), rows_ - 1, failure);
  }
  keptRows_ = 0;
}

void BulkInsert::RunOne(std::size_t keptRow) {
  for (std::size_t f = 0; f < fields_; ++f)
    BindKept(one_, static_cast<int>(f + 1), kept_[keptRow * fields_ + f], blank_[keptRow * fields_ + f]);
  try {
    one_.Run();
  } catch (const engine::SqliteFailure& failure) {
    // Turns the place in the batch into a count from 0: with rows_ 130 and 2 rows kept, kept row 1
    // is row 129.
    throw BulkInsertError(file_.file().string() + ": " + failure.what(), rows_ - keptRows_ + keptRow, failure);
  }
}

void BulkInsert::Flush() {
  for (std::size_t r = 0; r < keptRows_; ++r) RunOne(r);
  keptRows_ = 0;
}

}  // namespace admin
