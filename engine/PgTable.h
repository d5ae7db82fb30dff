// The PostgreSQL driver's table: one server table on its database's shared connection.
// Every write is one statement in autocommit (its own transaction), waits at most
// OpenOptions::busyTimeoutMs for another session's lock (lock_timeout), and compares every
// field, as text and byte for byte, with the record as it was read, so that another
// user's change is never overwritten. The record's identity is the primary key (see
// PgSchema.h); a table without one opens read-only.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/PgConnection.h"
#include "engine/PgSchema.h"
#include "engine/Table.h"

namespace engine {

class PgTable final : public Table {
 public:
  // `where` names the database in messages. Throws EngineError (see Database::OpenTable).
  static std::unique_ptr<PgTable> Open(std::shared_ptr<PgConnection> connection, const std::string& where,
                                       const std::string& tableName, const OpenOptions& options);
  ~PgTable() override;

  bool NotifiesChanges() const override { return schema_.notifies; }
  bool ReadsCostRoundTrips() const override { return true; }
  std::unique_ptr<Cursor> OpenCursor(const std::string& indexName = "") override;
  std::unique_ptr<Cursor> OpenCursorOnFields(const std::string& fieldNames) override;
  std::optional<Record> Reread(const Record& record) override;
  Record Insert(const Values& values, const MasterGuard* master = nullptr) override;
  Record Update(const Record& before, const Values& after) override;
  void Delete(const Record& before) override;

  // A reader on a connection of its own with the same settings; it cannot be made where
  // the server wants a password that was typed in (the login prompt is not asked again).
  std::unique_ptr<Table> OpenReader() const override;
  std::uint64_t CountAll() override;
  // The notifications of the table's trigger from other sessions, or one more once the
  // connection is made again after a break. Without the trigger: a number that moves
  // each second while the connection is up, so the window polls; for a reader, the
  // server's count of rows written to the table (updated within about ten seconds).
  // Notices a broken connection without waiting (PgConnection::Poll), never throws for it.
  std::int64_t ChangeCounter() override;
  void Interrupt() override;
  void WaitForLocks(bool wait) override { waitForLocks_ = wait; }

  // For the cursors of this table.
  PgConnection& connection() { return *connection_; }
  const PgTableSchema& schema() const { return schema_; }
  Record ReadRow(const PgResult& result, int row) const;
  // The values that find the record: the identity column's (Column), the key fields' (Key), the ctid (Place).
  Values IdentityOf(const Record& record) const;
  PgResult Run(PgConnection::Prepared& statement, const std::vector<const Value*>& values);
  std::vector<PgResult> RunTogether(const std::vector<PgConnection::Step>& steps);  // in one round trip

 private:
  PgTable() = default;
  EngineError UseError(const PgFailure& failure) const;
  std::string IdentityCondition(int firstParameter) const;
  [[noreturn]] void ThrowWhyUnchanged(const Record& before);
  void CheckWritable(std::size_t given) const;
  Record InsertUnder(const MasterGuard& master, PgTable& masterTable, const std::vector<bool>& given,
                     std::vector<const Value*> bound);
  std::string ColumnList(const std::vector<bool>& given) const;           // the given fields, quoted
  static std::string ParameterList(const std::vector<bool>& given, int first);  // "$first, ..." for each

  std::shared_ptr<PgConnection> connection_;
  std::string where_;
  int lockTimeoutMs_ = 1000;
  bool waitForLocks_ = true;  // false: lock_timeout 1 ms (0 would wait for ever)
  bool reader_ = false;  // made by OpenReader, for the background
  bool listening_ = false;  // to the notify trigger's channel, for this table
  std::int64_t polled_ = 0;  // the number ChangeCounter last moved to, without the trigger
  PgTableSchema schema_;
  std::string select_, returning_;  // returning_: <rowid>, <fields>
  PgConnection::Prepared reread_, delete_, written_, count_;
  // Writes prepared once per shape: an insert by which values are blank, an update by which fields change.
  std::map<std::vector<bool>, PgConnection::Prepared> inserts_, updates_;
  std::map<std::string, std::map<std::vector<bool>, PgConnection::Prepared>> guardedInserts_;  // by master table
  PgConnection::Prepared& Cached(std::map<std::vector<bool>, PgConnection::Prepared>& cache,
                                 const std::vector<bool>& shape, const std::function<std::string()>& sql);
};

}  // namespace engine
