/*
 * Picks an engine error for a server failure by comparing its SQLSTATE with fixed codes. Both
 * entry points start from the generic server error and let Common replace it for a lost
 * connection, a lock or a full disk. PgUseError then goes on to the constraint and read-only
 * codes, and a code without a match leaves the generic error standing.
 */
#include "engine/PgErrors.h"

#include "engine/Errors.h"
#include "engine/Names.h"

namespace engine {

namespace {

// The fields of the index a constraint is named after; its name when the table has no such index.
std::string KeyOf(const PgFailure& f, const TableInfo& info) {
  if (const IndexInfo* index = info.FindIndex(f.constraint)) return index->FieldList();
  return f.constraint;
}

// Writes `out` only when it returns true, so the caller's generic error survives otherwise.
bool Common(const PgFailure& f, const std::string& table, const std::string& where, EngineError& out) {
  if (f.connectionLost) {
    out = errors::ConnectionLost(where, f.what());
    return true;
  }
  if (f.sqlstate == "55P03" || f.sqlstate == "40P01") {  // lock_timeout, or chosen as a deadlock's victim
    out = errors::Locked(table);
    return true;
  }
  if (f.sqlstate == "53100") {
    out = errors::DiskFull(table);
    return true;
  }
  return false;
}

}  // namespace

EngineError PgOpenError(const PgFailure& f, const std::string& table, const std::string& where) {
  EngineError out = errors::ServerError(table, f.what(), f.detail, f.sqlstate);
  // Tested before Common, which would make the same code Locked; 40P01 still becomes Locked here.
  if (f.sqlstate == "55P03") return errors::TableLocked(table);
  Common(f, table, where, out);
  return out;
}

EngineError PgUseError(const PgFailure& f, const std::string& table, const TableInfo& info, const std::string& where) {
  EngineError out = errors::ServerError(table, f.what(), f.detail, f.sqlstate);
  if (Common(f, table, where, out)) return out;
  if (f.sqlstate == "23505") return errors::KeyViolation(table, KeyOf(f, info));
  if (f.sqlstate == "23502") return errors::RequiredField(table, f.column);
  if (f.sqlstate == "23514") return errors::CheckFailed(table, f.constraint);
  if (f.sqlstate == "23503") return errors::ForeignKey(table);
  if (f.sqlstate == "25006") return errors::ReadOnly(table);
  return out;
}

}  // namespace engine
