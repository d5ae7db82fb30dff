// One open table file: its structure, its cursors and its writes. Each table has its
// own SQLite connection in WAL mode with synchronous=FULL and a busy timeout, so two
// processes can work on the same file. Every write is its own committed transaction:
// once it returns, the record survives a crash. No read transaction is ever left
// open between calls. A Table must outlive the cursors made from it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Record.h"
#include "RowReader.h"
#include "TableInfo.h"

struct sqlite3;

namespace engine {

class Cursor;
class Statement;

struct OpenOptions {
  bool readOnly = false;       // open for reading only even when the file could be written
  int busyTimeoutMs = 5000;    // how long a statement waits for another process's lock
};

class Table {
 public:
  // Opens the file read-write, or read-only when the process may not write it (or
  // options.readOnly). The file is never created and never changed unless it holds
  // the table. Throws the EngineErrors listed at Database::OpenTable.
  static std::unique_ptr<Table> Open(const std::filesystem::path& file, const std::string& tableName,
                                     const OpenOptions& options = {});
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& name() const { return name_; }  // "Main.db"
  const TableInfo& info() const { return info_; }
  bool readOnly() const { return readOnly_; }

  // "" walks the default order: the primary key's index, else the rowid.
  // Throws EngineError: IndexNotFound (context: table, index), IndexNotUsable.
  std::unique_ptr<Cursor> OpenCursor(const std::string& indexName = "");

  // The record as stored now, or nothing when no record has that rowid.
  std::optional<Record> Read(std::int64_t rowid);

  // Inserts the record; blank values are left out, so the table's defaults apply.
  // Returns the record as stored. Throws EngineError: KeyViolation, RequiredField,
  // CheckFailed, ForeignKey, Locked, ReadOnly, DiskFull, IoError, FieldCount.
  Record Insert(const Values& values);

  // Writes `after` over the record `before` (as it was read). Fails with
  // RecordChanged or RecordDeleted when the stored record is no longer `before`,
  // so that another process's work is never overwritten. Returns the record as stored.
  Record Update(const Record& before, const Values& after);

  // Deletes the record `before`, with the same check as Update.
  void Delete(const Record& before);

  sqlite3* handle() const { return db_; }  // for the cursors of this table

 private:
  Table();
  [[noreturn]] void ThrowWhyUnchanged(std::int64_t rowid);

  sqlite3* db_ = nullptr;
  std::string name_;
  TableInfo info_;
  RowReader rows_;  // how every record is selected and read back
  bool readOnly_ = false;
  std::unique_ptr<Statement> read_;  // SELECT by rowid, made on first use
  // Writes prepared once per shape: an insert by which values are blank, an update by
  // which fields change (the check against `before` binds blanks like any value).
  std::map<std::vector<bool>, Statement> inserts_, updates_;
  std::unique_ptr<Statement> delete_;
  Statement& Cached(std::map<std::vector<bool>, Statement>& cache, std::vector<bool> shape,
                    const std::function<std::string()>& sql);
};

}  // namespace engine
