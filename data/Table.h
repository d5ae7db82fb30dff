// TTable: a data set over one table of the engine, in the order of one index and
// within an optional range. DatabaseName is an alias, or a folder when it holds a "/".
// DatabaseName and TableName can be set only while closed. IndexName and
// IndexFieldNames are one setting: the last one set wins, and on an open table it
// switches the order at once. MasterSource and MasterFields make it the detail of
// another data set: the range follows the master's current record. Once the engine has
// found the table's file damaged, every write is refused until the table is opened again;
// reads go on where they can.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSet.h"

namespace engine {
class Cursor;
class ReadBatch;
struct Range;
class Table;
}

namespace data {

class TDataSource;

class TTable : public TDataSet {
 public:
  explicit TTable(TComponent* owner = nullptr);
  ~TTable() override;

  const std::string& DatabaseName() const;
  void SetDatabaseName(const std::string& name);
  const std::string& TableName() const;
  void SetTableName(const std::string& name);

  const std::string& IndexName() const;
  void SetIndexName(const std::string& name);             // the engine's error when missing
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& fieldNames);  // "name: No index for fields '%s'"

  // A detail follows its master synchronously: before the master moves it settles its
  // own pending change (when that post fails, the master stays where it is); when the
  // master's record or a link field's value changes, it takes the master's values as
  // start and end of its range on the current index's leading fields and goes to its
  // first record, unless that range is in force already. When reading that range fails
  // the detail shows no records, never the old master's, and reads again at its next
  // CheckForChanges (an Append first reads too, failing with the read's error while it
  // lasts). A new detail record gets its link fields from the master's current record,
  // the record counting as unmodified.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& fields);  // "master: Field '%s' not found" once active

  // Range on the current index's leading fields; equal to the one in force: nothing happens.
  // A blank value selects the records whose field is blank (the engine's rule), so a
  // detail whose master is empty or on an unnamed new record shows its unnamed records.
  void SetRange(const engine::Values& start, const engine::Values& end);
  void CancelRange();

  // Goes to the first record at or after `text` in the current index's first field,
  // under the index's comparison (without regard to case where it compares so), within
  // the range: one seek. True when there is one; otherwise it goes to the last record.
  // In the default order without an index there is nothing to find by: false, no move.
  bool FindNearest(const std::string& text) override;
  std::vector<std::string> KeyFieldNames() const override;

  std::uint64_t PlacesVersion() const override;

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoCanModify() const override;
  std::vector<engine::Record> DoFirst(std::size_t n) override;
  std::vector<engine::Record> DoLast(std::size_t n) override;
  std::vector<engine::Record> DoAfter(const engine::Record& from, std::size_t n) override;
  std::vector<engine::Record> DoBefore(const engine::Record& from, std::size_t n) override;
  Both DoAround(const engine::Record& from, std::size_t before, std::size_t after) override;
  std::optional<engine::Record> DoRefind(const engine::Record& record) override;
  bool DoInRange(const engine::Record& record) const override;
  engine::Record DoInsert(const engine::Values& values) override;
  engine::Record DoUpdate(const engine::Record& before, const engine::Values& after) override;
  void DoDelete(const engine::Record& record) override;
  void DoNewRecord(engine::Values& values) override;  // link fields from the master
  void DoMasterRefused() override;                     // the master read again, the record pending under it
  std::optional<std::int64_t> DoCount() override;
  std::optional<engine::Record> DoAtRank(std::int64_t rank) override;
  std::optional<std::int64_t> DoRankOf(const engine::Record& record) override;
  bool DoPlacesExact() override;
  bool DoStorageChanged() override;                    // the engine table's change counter moved
  void DoWaitForLocks(bool wait) override;
  // Where reads are round trips and others' writes are told (a server's notify trigger).
  bool DoTrustsKnownEnds() const override;
  void DoPlacesWanted() override;  // the key sample is started
  std::optional<int> DoOrder(const engine::Record& a, const engine::Record& b) override;  // where the cursor compares here
  Ends DoWithEnds(bool first, bool last, std::size_t n, const std::function<void()>& read) override;

 private:
  friend class TMasterDataLink;
  struct Impl;
  std::unique_ptr<Impl> impl_;

  // The master's current record, state or link field changed: the link settles the
  // detail first (a failure there is tried again at the master's next change), then
  // ranges it on the master's link values (as the link has just read them).
  void SettleForMaster();
  void FollowMaster(const engine::Values& values);
  // After the master's change a new line was typed under is dropped: the line stays
  // pending, with what was typed, under the master now current, whose lines it shows.
  void FollowKeepingPending(const engine::Values& values);
  // The fields the link fills (the current index's leading ones, as many as the master
  // fields), each with its position among the table's fields.
  std::vector<std::pair<TField*, std::size_t>> LinkFields() const;
  engine::Table* EngineTable() const;  // nullptr while closed
  // Every call into the engine goes through here: its errors become EDBEngineError, and
  // one that finds this table's file damaged is remembered until the table closes.
  template <class Call>
  decltype(auto) Engine(Call&& call) const;
  void CheckUndamaged() const;  // "name: Cannot modify <table>: its file is damaged ..."

  void ApplyRange(const std::optional<engine::Range>& range);  // nothing: no range
  void SwitchOrder(std::unique_ptr<engine::Cursor> cursor);
  // Runs the reads `ask` queues (of up to `reading` records in all), and with them what
  // this table reads more cheaply together than alone (see ReadTogether's definition);
  // returns the asked reads' records in the order asked.
  std::vector<std::vector<engine::Record>> ReadTogether(
      std::size_t reading, const std::function<void(engine::ReadBatch&, std::vector<std::size_t>&)>& ask);
  std::unique_ptr<engine::Cursor> CursorOnFields(const std::string& fieldNames) const;  // "name: No index for fields '%s'"
};

}  // namespace data
