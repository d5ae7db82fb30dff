#include "bench/TableFile.h"

#include <sqlite3.h>

#include <stdexcept>

#include "engine/Sql.h"

namespace bench {

TableFile::TableFile(const std::filesystem::path& file) : file_(file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error(file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
}

TableFile::~TableFile() { sqlite3_close(db_); }

std::string TableFile::Text(const std::string& sql, const std::string* param) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(file_.string() + ": " + sqlite3_errmsg(db_) + " in " + sql);
  if (param) sqlite3_bind_text(statement, 1, param->data(), static_cast<int>(param->size()), SQLITE_TRANSIENT);
  std::string result;
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw std::runtime_error(file_.string() + ": " + sqlite3_errmsg(db_) + " in " + sql);
  return result;
}

std::int64_t TableFile::Integer(const std::string& sql, const std::string* param) {
  const std::string text = Text(sql, param);
  return text.empty() ? 0 : std::stoll(text);
}

void TableFile::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(file_.string() + ": " + message + " in " + sql);
  }
}

std::int64_t TableFile::MaxRowid(const std::string& table) {
  return Integer("SELECT max(rowid) FROM " + engine::QuoteIdentifier(table));
}

void TableFile::DeleteAfter(const std::string& table, std::int64_t rowid) {
  const std::string sql = "DELETE FROM " + engine::QuoteIdentifier(table) + " WHERE rowid > ?1";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(file_.string() + ": " + sqlite3_errmsg(db_) + " in " + sql);
  sqlite3_bind_int64(statement, 1, rowid);
  const int rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw std::runtime_error(file_.string() + ": " + sqlite3_errmsg(db_) + " in " + sql);
}

}  // namespace bench
