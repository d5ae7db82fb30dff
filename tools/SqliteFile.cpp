#include "tools/SqliteFile.h"

#include <sqlite3.h>

#include "tools/AdminError.h"

namespace admin {

SqliteFile::SqliteFile(const std::filesystem::path& file, Mode mode) : file_(file) {
  int flags = SQLITE_OPEN_READWRITE;
  if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw AdminError(file_.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

void SqliteFile::Close() {
  if (!db_) return;
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) Fail(rc);
  db_ = nullptr;
}

void SqliteFile::Fail(int rc) const {
  std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  throw AdminError(file_.string() + ": " + message);
}

void SqliteFile::Exec(const std::string& sql) {
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
}

SqliteFile::Statement SqliteFile::Prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  return Statement(this, stmt);
}

SqliteFile::Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

SqliteFile::Statement::~Statement() { sqlite3_finalize(stmt_); }

void SqliteFile::Statement::BindText(int index, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) owner_->Fail(rc);
}

bool SqliteFile::Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  owner_->Fail(rc);
}

void SqliteFile::Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

}  // namespace admin
