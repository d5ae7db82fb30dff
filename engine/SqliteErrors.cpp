#include "engine/SqliteErrors.h"

#include <sqlite3.h>

#include "engine/Errors.h"

namespace engine {

namespace {

// SQLite names the columns of a failed constraint as "T.A, T.B" after a colon,
// or an index as "index 'name'". The key is given as "A;B", or the index name.
std::string ConstraintSubject(const std::string& message) {
  auto colon = message.find(": ");
  if (colon == std::string::npos) return message;
  std::string list = message.substr(colon + 2);
  if (list.rfind("index '", 0) == 0 && list.size() > 8) return list.substr(7, list.size() - 8);
  std::string key;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(", ", start);
    std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto dot = item.find('.'); dot != std::string::npos) item = item.substr(dot + 1);
    if (!key.empty()) key += ';';
    key += item;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return key;
}

// The failures that mean the same while opening and while using a table.
bool Common(const SqliteFailure& f, const std::string& table, EngineError& out) {
  switch (f.code & 0xff) {
    case SQLITE_CORRUPT: out = errors::Corrupt(table); return true;
    case SQLITE_NOTADB: out = errors::NotADatabase(table, {}); return true;
    case SQLITE_FULL: out = errors::DiskFull(table); return true;
    case SQLITE_IOERR: out = errors::IoError(table, f.what()); return true;
    default: return false;
  }
}

}  // namespace

EngineError OpenError(const SqliteFailure& f, const std::string& table) {
  EngineError out = errors::Internal(table, f.code, f.what());
  if (Common(f, table, out)) return out;
  switch (f.code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return errors::TableLocked(table);
    default: return errors::CannotOpen(table, f.what());  // READONLY_DIRECTORY among them: nothing can be read

  }
}

EngineError UseError(const SqliteFailure& f, const std::string& table) {
  EngineError out = errors::Internal(table, f.code, f.what());
  if (Common(f, table, out)) return out;
  switch (f.code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: return errors::KeyViolation(table, ConstraintSubject(f.what()));
    case SQLITE_CONSTRAINT_NOTNULL: return errors::RequiredField(table, ConstraintSubject(f.what()));
    case SQLITE_CONSTRAINT_FOREIGNKEY: return errors::ForeignKey(table);
    default: break;
  }
  switch (f.code & 0xff) {
    case SQLITE_READONLY: return errors::ReadOnly(table);
    case SQLITE_CONSTRAINT: return errors::CheckFailed(table, ConstraintSubject(f.what()));
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return errors::Locked(table);
    default: return out;
  }
}

}  // namespace engine
