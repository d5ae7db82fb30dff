// SqliteFile: one SQLite connection that duogrid-admin opens itself to create, fill and
// inspect table files (the engine only opens what exists, as the program does). Its
// statements are the engine's engine::Statement; every failure, of the connection or of
// a statement run through Step, throws AdminError with SQLite's message and the file's
// name. A SqliteFile must outlive its statements.
#pragma once
#include <filesystem>
#include <string>

#include "engine/Statement.h"

struct sqlite3;

namespace admin {

class SqliteFile {
 public:
  enum class Mode { Create, ReadWrite, ReadOnly };

  // Create makes the file when missing; the others never create anything.
  SqliteFile(const std::filesystem::path& file, Mode mode);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void Exec(const std::string& sql);
  engine::Statement Prepare(const std::string& sql);
  bool Step(engine::Statement& statement);  // true while a row is available
  void Run(engine::Statement& statement);   // steps to the end, then resets
  void Close();                             // throws when SQLite cannot close cleanly

  const std::filesystem::path& file() const { return file_; }

 private:
  [[noreturn]] void Fail(const engine::SqliteFailure& failure) const;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace admin
