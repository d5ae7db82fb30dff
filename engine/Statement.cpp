/*
 * Owns one compiled SQLite statement and takes it through its rounds: values are bound at
 * positions counted from 1, Step moves to the next row, columns are read counting from 0, and
 * Reset readies it for other values. A failed prepare, bind or step is thrown as a SqliteFailure,
 * so callers check no result codes. Text and BindAs are counterparts: a finite REAL read as text
 * can be bound again as the same number.
 */
#include "engine/Statement.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "engine/Traffic.h"
#include "engine/WaitNotice.h"

namespace engine {

void ThrowSqlite(sqlite3* db, int rc) {
  int code = db ? sqlite3_extended_errcode(db) : rc;
  // The connection's last error can belong to an earlier call when rc is not an error of its own.
  if ((code & 0xff) != (rc & 0xff)) code = rc;
  throw SqliteFailure(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                              nullptr);
  Wait::Ended();  // reading the schema may have waited
  if (rc != SQLITE_OK) {
    // No destructor runs for a constructor that throws, so the handle is released here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    ThrowSqlite(db, rc);
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source keeps a null handle, which its destructor may finalize without effect.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}


Statement& Statement::Bind(int position, const Value& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may be gone before Step.
  int rc = value ? sqlite3_bind_text64(stmt_, position, value->data(), value->size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                 : sqlite3_bind_null(stmt_, position);
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
  return *this;
}

Statement& Statement::Bind(int position, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, position, value);
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
  return *this;
}

// Binds a text in the given storage class, because SQLite orders the integer 12 and the text '12'
// differently.
Statement& Statement::BindAs(int position, const Value& value, int type) {
  if (!value) return Bind(position, value);
  const char* begin = value->c_str();
  const char* end = begin + value->size();
  int rc = SQLITE_OK;
  if (type == SQLITE_INTEGER) {
    std::int64_t n = 0;
    auto result = std::from_chars(begin, end, n);
    // The whole text must parse: "12a" stops at the "a", so it is bound as text, as is a number
    // beyond 64 bits.
    if (result.ec != std::errc() || result.ptr != end) return Bind(position, value);
    rc = sqlite3_bind_int64(stmt_, position, n);
  } else if (type == SQLITE_FLOAT) {
    double d = 0;
    auto result = std::from_chars(begin, end, d);
    if (result.ec != std::errc() || result.ptr != end) return Bind(position, value);
    rc = sqlite3_bind_double(stmt_, position, d);
  } else if (type == SQLITE_BLOB) {
    rc = sqlite3_bind_blob64(stmt_, position, value->data(), value->size(), SQLITE_TRANSIENT);
  } else {
    return Bind(position, value);
  }
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
  return *this;
}

bool Statement::Step() {
  if (!sqlite3_stmt_busy(stmt_)) CountTraffic(1, 1);  // a statement's first step: it runs
  int rc = sqlite3_step(stmt_);
  Wait::Ended();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Ends the failed run, so it holds no read open; the connection still keeps the error that
  // ThrowSqlite reads.
  sqlite3_reset(stmt_);
  ThrowSqlite(db_, rc);
}

void Statement::Run() {
  ResetGuard guard(*this);
  while (Step()) {
  }
}

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the bindings; once cleared, a parameter not bound again is NULL.
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::Type(int column) const { return sqlite3_column_type(stmt_, column); }

namespace {

std::string TextOf(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  // Asked after the text, since that call may convert the value and change its length.
  int size = sqlite3_column_bytes(stmt, column);
  return std::string(text ? text : "", static_cast<std::size_t>(size));
}

}  // namespace

Value Statement::Text(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type == SQLITE_FLOAT) {
    // SQLite's own text keeps 15 digits, which may not read back as the same number;
    // the shortest text that does lets a cursor find its place again exactly.
    double value = sqlite3_column_double(stmt_, column);
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    // 0.1 + 0.2 gives "0.30000000000000004" here, where 15 digits give 0.3; infinities take
    // SQLite's own text below.
    if (std::isfinite(value) && result.ec == std::errc()) return std::string(text, result.ptr);
  }
  return TextOf(stmt_, column);
}

Value Statement::SqliteText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return TextOf(stmt_, column);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::int64_t Statement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace engine
