#include "engine/tests/support/SqlFile.h"

#include <sqlite3.h>

#include <stdexcept>

namespace engine::testing {

SqlFile::SqlFile(const std::filesystem::path& file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + sqlite3_errmsg(db_));
  sqlite3_busy_timeout(db_, 5000);
}

SqlFile::~SqlFile() { sqlite3_close_v2(db_); }

void SqlFile::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(text + " in: " + sql);
  }
}

std::vector<Row> SqlFile::Rows(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  for (std::size_t i = 0; i < params.size(); ++i) {
    int position = static_cast<int>(i) + 1;
    if (params[i])
      sqlite3_bind_text(stmt, position, params[i]->c_str(), static_cast<int>(params[i]->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(stmt, position);
  }
  std::vector<Row> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        row.emplace_back();
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
      }
    }
    rows.push_back(std::move(row));
  }
  std::string error = sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(error + " in: " + sql);
  return rows;
}

std::string SqlFile::IntegrityCheck() {
  auto rows = Rows("PRAGMA integrity_check");
  return rows.empty() || !rows[0][0] ? "no answer" : *rows[0][0];
}

}  // namespace engine::testing
