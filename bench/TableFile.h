// TableFile: a direct SQLite connection to one of the cached table files, for what the
// benchmarks need outside the stacks they measure: facts about the tables taken once
// when they are built, and removing the records an append benchmark added. Its
// statements are the engine's (engine::Statement).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace bench {

class TableFile {
 public:
  explicit TableFile(const std::filesystem::path& file);
  ~TableFile();
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // The first column of the first row of a query with no parameters, as text ("" for none).
  // `param`, when given, is bound to ?1.
  std::string Text(const std::string& sql, const std::string* param = nullptr);
  std::int64_t Integer(const std::string& sql, const std::string* param = nullptr);

  std::int64_t MaxRowid(const std::string& table);
  // Deletes every record with a rowid above `rowid`: what a benchmark appended.
  void DeleteAfter(const std::string& table, std::int64_t rowid);

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
};

}  // namespace bench
