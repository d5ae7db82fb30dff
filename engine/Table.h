// One open table: its structure, its cursors and its writes. Each driver has its own
// table behind this interface (SqliteTable, ...); nothing above the engine knows which.
// Every write is its own committed transaction: once it returns, the record survives a
// crash. No read transaction is ever left open between calls, so other processes and
// users can write the same table, and a lock another holds makes a call wait about a
// second at most. A Table must outlive the cursors made from it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Values.h"
#include "engine/TableInfo.h"

namespace engine {

struct Record;
class Cursor;
class Table;

// What the write of a detail record rests on: the record of its master (a table of the
// same database) that its link fields were taken from, as it was read, and the master's
// fields the link took. The write checks in its own transaction that the record is still
// stored with those fields as read, and fails with MasterDeleted or MasterChanged
// otherwise, so that no record is written under a master that is gone.
struct MasterGuard {
  Table* table = nullptr;          // read through when the check fails, to tell deleted from changed
  const Record* record = nullptr;  // as read; it must outlive the write
  std::vector<std::size_t> fields;  // indexes into table->info().fields
};

struct OpenOptions {
  bool readOnly = false;       // open for reading only even when the table could be written
  int busyTimeoutMs = 1000;    // how long a statement waits for another process's lock
};

class Table {
 public:
  virtual ~Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& name() const { return name_; }  // as asked for: "Main.db"
  const TableInfo& info() const { return info_; }
  bool readOnly() const { return readOnly_; }
  const std::string& readOnlyReason() const { return readOnlyReason_; }  // "" when none is known
  // Whether other writers' changes are heard as they are made (SQLite's data version, a
  // server's notify trigger), rather than found by polling.
  virtual bool NotifiesChanges() const = 0;
  // Whether each statement is a round trip to a server (worth saving where the change
  // check would tell of others' writes anyway).
  virtual bool ReadsCostRoundTrips() const { return false; }

  // "" walks the default order: the primary key, else the record's identity.
  // Throws EngineError: IndexNotFound (context: table, index), IndexNotUsable.
  virtual std::unique_ptr<Cursor> OpenCursor(const std::string& indexName = "") = 0;
  // A cursor in the order of a field list such as "C_Name" or "A;B" (read by
  // SplitFieldList): SQLite walks the index that SelectIndexForFields picks, a server
  // orders by the fields themselves. nullptr when the table cannot be ordered so.
  virtual std::unique_ptr<Cursor> OpenCursorOnFields(const std::string& fieldNames) = 0;

  // The record as stored now with the identity of `record`, or nothing when it is gone.
  virtual std::optional<Record> Reread(const Record& record) = 0;

  // Inserts the record; blank values are left out, so the table's defaults apply.
  // Returns the record as stored. Throws EngineError: KeyViolation, RequiredField,
  // CheckFailed, ForeignKey, Locked, ReadOnly, DiskFull, IoError, FieldCount, and
  // MasterDeleted or MasterChanged under a `master` that is no longer as read.
  virtual Record Insert(const Values& values, const MasterGuard* master = nullptr) = 0;

  // Writes `after` over the record `before` (as it was read). Fails with
  // RecordChanged or RecordDeleted when the stored record is no longer `before`,
  // so that another process's work is never overwritten. Returns the record as stored.
  virtual Record Update(const Record& before, const Values& after) = 0;

  // Deletes the record `before`, with the same check as Update.
  virtual void Delete(const Record& before) = 0;

  // For work in the background (KeySample) and for noticing other writers: another
  // connection to the same table, for reading only, to be used on another thread; the
  // number of records (O(n), but from the storage's pages alone); a number that changes
  // whenever another connection has written the table since it was last read (never
  // for this table's own writes; a short read that never waits on a lock: while
  // another holds one, the number last read); and stopping the statement that runs on
  // this connection now (safe to call from another thread while the table is open).
  virtual std::unique_ptr<Table> OpenReader() const = 0;
  virtual std::uint64_t CountAll() = 0;
  virtual std::int64_t ChangeCounter() = 0;
  virtual void Interrupt() = 0;
  // While false, a statement that meets another's lock fails at once (Locked) instead of
  // waiting OpenOptions::busyTimeoutMs for it: a check made on a timer must not hold the window.
  virtual void WaitForLocks(bool wait) = 0;

 protected:
  Table() = default;

  std::string name_;
  TableInfo info_;
  bool readOnly_ = false;
  std::string readOnlyReason_;
};

}  // namespace engine
