/*
 * Runs test SQL directly on one SQLite connection. Exec takes a script and drops its results; Rows
 * steps through one query and collects its text. Both turn failures into std::runtime_error with
 * the SQL attached.
 */
#include "engine/tests/support/SqlFile.h"

#include <sqlite3.h>

#include <stdexcept>

#include "engine/Statement.h"

namespace engine::testing {

SqlFile::SqlFile(const std::filesystem::path& file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + sqlite3_errmsg(db_));
  // Waits up to five seconds for a lock the engine may hold before failing.
  sqlite3_busy_timeout(db_, 5000);
}

SqlFile::~SqlFile() { sqlite3_close_v2(db_); }

void SqlFile::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before the free, since the message belongs to SQLite.
    std::string text = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(text + " in: " + sql);
  }
}

std::vector<Row> SqlFile::Rows(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
  std::vector<Row> rows;
  try {
    Statement statement(db_, sql);
    // SQLite numbers parameters from 1, so params[0] becomes ?1.
    for (std::size_t i = 0; i < params.size(); ++i) statement.Bind(static_cast<int>(i) + 1, params[i]);
    ResetGuard guard(statement);
    while (statement.Step()) {
      Row& row = rows.emplace_back();
      for (int c = 0; c < statement.ColumnCount(); ++c) row.push_back(statement.SqliteText(c));
    }
  } catch (const SqliteFailure& f) {
    throw std::runtime_error(std::string(f.what()) + " in: " + sql);
  }
  return rows;
}

std::string SqlFile::IntegrityCheck() {
  auto rows = Rows("PRAGMA integrity_check");
  // An empty result or a null is reported as text, so comparing with ok fails readably.
  return rows.empty() || !rows[0][0] ? "no answer" : *rows[0][0];
}

}  // namespace engine::testing
