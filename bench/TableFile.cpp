/*
 * Runs one-off SQL on a single connection that lives as long as the object. Number queries go
 * through the text query, which reads one row, and an engine failure leaves as a runtime_error
 * naming the file and the SQL.
 */
#include "bench/TableFile.h"

#include <sqlite3.h>

#include <stdexcept>

#include "engine/Sql.h"
#include "engine/Statement.h"

namespace bench {

TableFile::TableFile(const std::filesystem::path& file) : file_(file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which owns the message: copy the text first, then
    // close, since the destructor won't run after this throw.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error(file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
}

TableFile::~TableFile() { sqlite3_close(db_); }

std::string TableFile::Text(const std::string& sql, const std::string* param) {
  try {
    engine::Statement statement(db_, sql);
    if (param) statement.Bind(1, engine::Value(*param));
    engine::ResetGuard guard(statement);
    return statement.Step() ? statement.Text(0).value_or("") : "";
  } catch (const engine::SqliteFailure& f) {
    throw std::runtime_error(file_.string() + ": " + f.what() + " in " + sql);
  }
}

std::int64_t TableFile::Integer(const std::string& sql, const std::string* param) {
  const std::string text = Text(sql, param);
  // On an empty table max(rowid) yields one NULL row, so Text gives "" and this gives 0.
  return text.empty() ? 0 : std::stoll(text);
}

std::int64_t TableFile::MaxRowid(const std::string& table) {
  return Integer("SELECT max(rowid) FROM " + engine::QuoteIdentifier(table));
}

void TableFile::DeleteAfter(const std::string& table, std::int64_t rowid) {
  const std::string sql = "DELETE FROM " + engine::QuoteIdentifier(table) + " WHERE rowid > ?1";
  try {
    engine::Statement(db_, sql).Bind(1, rowid).Run();
  } catch (const engine::SqliteFailure& f) {
    throw std::runtime_error(file_.string() + ": " + f.what() + " in " + sql);
  }
}

}  // namespace bench
