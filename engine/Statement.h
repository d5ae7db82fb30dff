// A prepared SQLite statement owned by one object: bound values, stepping, columns
// as text. A failing SQLite call throws SqliteFailure (the extended result code and
// SQLite's message); the caller turns it into an EngineError with SqliteErrors.h.
// Reset() ends the statement's read, so no transaction stays open between calls.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Values.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

struct SqliteFailure : std::runtime_error {
  SqliteFailure(int resultCode, const std::string& message) : std::runtime_error(message), code(resultCode) {}
  int code;
};

[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  Statement& Bind(int position, const Value& value);  // 1-based; blank binds NULL
  Statement& Bind(int position, std::int64_t value);
  // Binds a value read as text back as the storage class it was read from (SQLITE_INTEGER,
  // SQLITE_FLOAT, SQLITE_BLOB; anything else binds text).
  Statement& BindAs(int position, const Value& value, int type);

  bool Step();  // true while there is a row
  void Run();   // steps to the end, then resets
  void Reset();

  bool IsNull(int column) const;
  int Type(int column) const;  // SQLite's storage class of the column in this row
  Value Text(int column) const;  // a REAL as the shortest text that reads back as the same number
  std::int64_t Int64(int column) const;
  // For code that reads a file as any SQLite tool would (the tests' SqlFile): the number
  // of columns of a row, and a value as SQLite's own text (a REAL to 15 digits).
  int ColumnCount() const;
  Value SqliteText(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets the statement when the scope ends, however it ends.
class ResetGuard {
 public:
  explicit ResetGuard(Statement& statement) : statement_(statement) {}
  ~ResetGuard() { statement_.Reset(); }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  Statement& statement_;
};

}  // namespace engine
