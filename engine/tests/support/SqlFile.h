// A plain SQLite connection for tests: makes table files and reads them back the way
// any other SQLite tool would (values as SQLite's own text), without going through the
// engine's tables and cursors; only its statements are the engine's Statement.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace engine::testing {

using Row = std::vector<std::optional<std::string>>;

class SqlFile {
 public:
  explicit SqlFile(const std::filesystem::path& file);  // creates the file when missing
  ~SqlFile();
  SqlFile(const SqlFile&) = delete;
  SqlFile& operator=(const SqlFile&) = delete;

  void Exec(const std::string& sql);  // one or more statements; throws std::runtime_error
  // Every row of one query, each value as text; parameters bound as text in order.
  std::vector<Row> Rows(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
  std::string IntegrityCheck();  // "ok" when the file is sound
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace engine::testing
