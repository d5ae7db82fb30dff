// The SQLite driver's table: one table file. Each table has its own SQLite connection in
// WAL mode with synchronous=FULL that waits for another's lock as LockWait.h says, so two
// processes can work on the same file. A write is one statement in autocommit; the record's identity is its rowid.
// The change counter is PRAGMA data_version.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/LockWait.h"
#include "engine/Record.h"
#include "engine/RowReader.h"
#include "engine/Table.h"

struct sqlite3;

namespace engine {

class Statement;

class SqliteTable final : public Table {
 public:
  // Opens the file read-write, or read-only when the process may not write it (or
  // options.readOnly). The file is never created and never changed unless it holds
  // the table. In a folder the process may not write, where SQLite cannot keep the
  // shared index of a file in WAL mode, a file with no -wal beside it is read as one
  // that does not change while open (SQLite's immutable): it browses, and other
  // processes' later writes show once it is opened again. Throws the EngineErrors
  // listed at Database::OpenTable.
  static std::unique_ptr<SqliteTable> Open(const std::filesystem::path& file, const std::string& tableName,
                                           const OpenOptions& options = {});
  ~SqliteTable() override;

  bool NotifiesChanges() const override { return true; }  // its data version, asked at each check
  std::unique_ptr<Cursor> OpenCursor(const std::string& indexName = "") override;
  std::unique_ptr<Cursor> OpenCursorOnFields(const std::string& fieldNames) override;
  std::optional<Record> Reread(const Record& record) override;
  Record Insert(const Values& values, const MasterGuard* master = nullptr) override;
  Record Update(const Record& before, const Values& after) override;
  void Delete(const Record& before) override;
  std::unique_ptr<Table> OpenReader() const override;
  std::uint64_t CountAll() override;              // SQLite counts a b-tree's cells without reading rows
  std::int64_t ChangeCounter() override;
  void Interrupt() override;
  void WaitForLocks(bool wait) override { wait_.SetLimit(wait ? waitLimitMs_ : 0); }

  // The record as stored now, or nothing when no record has that rowid.
  std::optional<Record> Read(std::int64_t rowid);

  sqlite3* handle() const { return db_; }  // for the cursors of this table

 private:
  SqliteTable();
  void Connect(const std::string& name, int flags);  // a file name, or a URI with SQLITE_OPEN_URI
  [[noreturn]] void ThrowWhyUnchanged(std::int64_t rowid);
  Record InsertRow(const Values& values);  // one statement: in autocommit, its own transaction
  Record InsertUnder(const MasterGuard& master, const Values& values);
  Statement& MasterCheck(const MasterGuard& master);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  LockWait wait_{0};  // the connection's busy handler (the destructor closes db_ before members go)
  int waitLimitMs_ = 0;  // OpenOptions::busyTimeoutMs
  std::unique_ptr<Statement> dataVersion_;  // made on first use
  std::int64_t changeCounter_ = 0;          // as last read
  RowReader rows_;  // how every record is selected and read back
  std::unique_ptr<Statement> read_;  // SELECT by rowid, made on first use
  // Writes prepared once per shape: an insert by which values are blank, an update by
  // which fields change (the check against `before` binds blanks like any value).
  std::map<std::vector<bool>, Statement> inserts_, updates_;
  std::unique_ptr<Statement> delete_;
  std::filesystem::path attached_;  // the master's file, attached for MasterGuard
  std::vector<std::size_t> masterFields_;
  std::unique_ptr<Statement> masterCheck_;  // the master record as read? (see InsertUnder)
  Statement& Cached(std::map<std::vector<bool>, Statement>& cache, std::vector<bool> shape,
                    const std::function<std::string()>& sql);
};

}  // namespace engine
