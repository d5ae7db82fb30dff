/*
 * Wraps one SQLite handle and turns SQLite's failures into AdminError, each prefixed with the
 * file's path. Exec reads the error from the handle itself, while Prepare, Step and Run translate
 * what the engine's Statement throws, through Fail.
 */
#include "tools/SqliteFile.h"

#include <sqlite3.h>

#include "tools/AdminError.h"

namespace admin {

SqliteFile::SqliteFile(const std::filesystem::path& file, Mode mode) : file_(file) {
  int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // Without memory for a handle db_ is null, and the text comes from the code alone.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // A failed open can still leave a handle, and no destructor runs after a throwing constructor.
    sqlite3_close(db_);
    db_ = nullptr;
    throw AdminError(file_.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Waits up to 5 seconds for another connection's lock.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() { sqlite3_close_v2(db_); }

void SqliteFile::Close() {
  if (!db_) return;
  int rc = sqlite3_close(db_);
  // On failure db_ stays set, so the destructor still releases it.
  if (rc != SQLITE_OK) throw AdminError(file_.string() + ": " + sqlite3_errmsg(db_));
  db_ = nullptr;
}

void SqliteFile::Fail(const engine::SqliteFailure& failure) const {
  throw AdminError(file_.string() + ": " + failure.what());
}

void SqliteFile::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw AdminError(file_.string() + ": " + sqlite3_errmsg(db_));
}

engine::Statement SqliteFile::Prepare(const std::string& sql) {
  try {
    return engine::Statement(db_, sql);
  } catch (const engine::SqliteFailure& failure) {
    Fail(failure);
  }
}

bool SqliteFile::Step(engine::Statement& statement) {
  try {
    return statement.Step();
  } catch (const engine::SqliteFailure& failure) {
    Fail(failure);
  }
}

void SqliteFile::Run(engine::Statement& statement) {
  try {
    statement.Run();
  } catch (const engine::SqliteFailure& failure) {
    Fail(failure);
  }
}

}  // namespace admin
