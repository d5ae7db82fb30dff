// SqliteFile: one SQLite connection that duogrid-admin opens itself to create and fill
// table files (the engine only opens what exists). Every failure throws AdminError with
// SQLite's message and the file's name. Statements are prepared once and reset by
// the caller between uses; a SqliteFile must outlive its statements.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace admin {

class SqliteFile {
 public:
  enum class Mode { Create, ReadWrite };

  class Statement {
   public:
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    ~Statement();

    // Binds text without copying: the bytes must stay alive until the next Step.
    void BindText(int index, std::string_view text);
    bool Step();  // true while a row is available
    void Reset();

   private:
    friend class SqliteFile;
    Statement(const SqliteFile* owner, sqlite3_stmt* stmt) : owner_(owner), stmt_(stmt) {}
    const SqliteFile* owner_;
    sqlite3_stmt* stmt_;
  };

  // Create makes the file when missing; ReadWrite never creates anything.
  SqliteFile(const std::filesystem::path& file, Mode mode);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void Exec(const std::string& sql);
  Statement Prepare(const std::string& sql);
  void Close();                                   // throws when SQLite cannot close cleanly

  const std::filesystem::path& file() const { return file_; }

 private:
  [[noreturn]] void Fail(int rc) const;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace admin
