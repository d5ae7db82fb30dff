// TDataSet: a current record over an ordered set of records, its state, its fields
// and a window of record buffers sized by its links (data/RecordWindow.h holds the
// window's rules). Moves refill only that window.
//   Inactive -> Browse [Open];  Browse|Edit|Insert -> Inactive [Close: drops a pending change]
//   Browse -> Edit [Edit, assigning a field];  Browse -> Insert [Append, Insert]
//   Edit|Insert -> Browse [Post on success, Cancel, moving off a record]
// A failed Post leaves Edit/Insert with the values as they were; when the write went
// through and only the read of the window after it fails, the data set is in Browse,
// the error goes on, and the next CheckForChanges reads the window. A new record counts
// as unmodified until a value is assigned; moving off an unmodified one drops it,
// moving off a modified one posts it first (and stays put when that fails). An edit's
// comparison base is the record as the links showed it: when another writer changed or
// deleted it since, Post and Delete are refused with the engine's message, and the
// record is read again (at once in browse state, at Cancel in edit state). When the
// storage's range changed and reading it fails (ReloadOrShowNothing: a detail following
// its master), the data set shows no records rather than the old range's: the next
// CheckForChanges reads again, and so do Append, Insert and Edit (which fail with the
// read's error while it lasts).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Component.h"
#include "engine/Values.h"

namespace engine {
struct Record;
class RowId;
}  // namespace engine

namespace data {

class EDBEngineError;
class RecordWindow;
class TDataLink;
class TDataSource;
class TField;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;  // closes; an unposted change is dropped

  bool Active() const;
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const;

  // Navigation. Each first settles a pending change as "moving off a record" says.
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // returns the distance actually moved
  // Whether a record lies before or after the current one. At the window's edge the
  // reads that filled it usually tell (from the first or last record, a short read, a
  // move that read one beyond); otherwise one record is read to know, and kept for the
  // next move, so these are not const. Both are true on an empty data set.
  bool Bof();                // on the first record (or the data set is empty)
  bool Eof();                // on the last record, or tried to move past it
  bool IsEmpty() const;

  // Where the current record is among all of the data set's records (0 = the first),
  // and how many there are: exact after First or Last and the moves since, otherwise
  // estimated from a sample of the index's keys read in the background (`exact` when
  // that sample holds every key and nothing was posted since). Nothing until
  // that sample is ready, or when the data set is empty or closed. Costs no read, or
  // at most a count of a few thousand index entries.
  struct Place {
    std::int64_t rank = 0;
    std::int64_t count = 0;
    bool exact = false;  // counted, not estimated
  };
  std::optional<Place> CurrentPlace();
  // Goes to the record at about `rank` (as CurrentPlace counts), settling a pending
  // change first: a seek and a few skips in the index, whatever the distance. False,
  // without moving, when places cannot be told yet. MoveBy jumps so too beyond a page's
  // reads, when it can.
  bool MoveToRank(std::int64_t rank);
  // A bookmark is the current stored record (nothing on a new record or an empty data
  // set); going back to it reads the window around the record as stored now, or around
  // its place when it is gone (its neighbour is current then).
  using TBookmark = std::shared_ptr<const engine::Record>;
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  // Goes to the first record at or after `text` in the current order's first field (see
  // TTable); false when there is none or the data set cannot find by key (the base class).
  virtual bool FindNearest(const std::string& /*text*/) { return false; }
  // The fields of the current order (those a find and a scroll bar's tooltip show).
  virtual std::vector<std::string> KeyFieldNames() const { return {}; }
  // A number that changes whenever places may have changed without a move (a new sample
  // of the keys): a view showing CurrentPlace polls it.
  virtual std::uint64_t PlacesVersion() const { return 0; }

  // Changes. Each throws EDatabaseError "name: Cannot perform this operation on a
  // closed dataset" when closed and "name: Cannot modify a read-only dataset" when
  // the table cannot be changed.
  void Append();  // a new record at the end
  void Insert();  // a new record before the current one
  void Edit();    // on an empty data set: Append
  void Post();    // required fields are checked first: "Field '%s' must have a value"; in
                  // browse state: "name: Dataset not in edit or insert mode"
  void Cancel();
  void Delete();  // a new record is dropped; an empty data set: "... on an empty dataset"
  void CheckBrowseMode();  // posts a modified record, drops an unmodified one
  void UpdateRecord();     // asks every link to write its pending edit (UpdateData)

  // Other writers (other processes, other connections): asks the storage whether it
  // was changed since the last call (a table: one short read that never waits on a
  // lock) and, when it was, reads the window again around the current record, which
  // stays current (its neighbour when it is gone), telling the links when what they
  // show changed. Not while this data set, or one that follows it, is in edit or insert
  // state: the refresh waits for a call after that. A failed read leaves the window as
  // it was, to be tried at the next call. Returns whether the links were told. The
  // forms layer calls it on a timer for every data set a grid shows (TChangeWatch).
  bool CheckForChanges();

  bool Modified() const;
  bool CanModify() const;
  int RecordCount();  // -1 when it cannot be had cheaply (may read one record at each end to know)

  const std::vector<std::unique_ptr<TField>>& Fields() const;
  TField* FindField(const std::string& name) const;  // nullptr when missing
  TField* FieldByName(const std::string& name) const;  // "name: Field '%s' not found"
  int FieldCount() const;

  // Diagnostics: records held in the window now, and records and reads (one statement
  // each: a fetch, a refind or a seek to a rank) from the storage since the data set was
  // opened (tests and benchmarks watch that moves stay small).
  int WindowSize() const;
  std::uint64_t FetchedRecords() const;
  std::uint64_t Reads() const;

 protected:
  // The storage under the data set (an engine table for TTable). Each fetch returns at
  // most n records in the data set's order; "After"/"Before" are strictly after or
  // before `from`'s position, which need not be a stored record. The base class is an
  // empty storage that cannot be changed.
  virtual void DoOpen() {}       // fills the fields through AddField
  virtual void DoClose() {}
  virtual bool DoCanModify() const { return false; }
  virtual std::vector<engine::Record> DoFirst(std::size_t n);
  virtual std::vector<engine::Record> DoLast(std::size_t n);
  virtual std::vector<engine::Record> DoAfter(const engine::Record& from, std::size_t n);
  virtual std::vector<engine::Record> DoBefore(const engine::Record& from, std::size_t n);
  // DoBefore and DoAfter of one record at once (a table reads them together).
  using Both = std::pair<std::vector<engine::Record>, std::vector<engine::Record>>;
  virtual Both DoAround(const engine::Record& from, std::size_t before, std::size_t after);
  virtual std::optional<engine::Record> DoRefind(const engine::Record& record);  // nothing: gone or out of range
  virtual bool DoInRange(const engine::Record& /*record*/) const { return true; }  // no read: the range's own test
  virtual engine::Record DoInsert(const engine::Values& values);
  virtual engine::Record DoUpdate(const engine::Record& before, const engine::Values& after);
  virtual void DoDelete(const engine::Record& record);
  virtual void DoNewRecord(engine::Values& /*values*/) {}  // a new record's first values (link fields)
  // A new record's post was refused because the master record its link fields came from
  // is no longer as shown (MasterChanged, MasterDeleted): a detail reads its master again.
  virtual void DoMasterRefused() {}
  // The pending new record started again, its values kept but `fresh` ones (those the new
  // start gives: a detail's link fields), after `between` ran (its errors are dropped: the
  // refusal that led here is the one to report). Modified, as it was.
  void StartAgain(const std::vector<std::size_t>& fresh, const std::function<void()>& between);
  // Ranks in the data set's order, where the storage can tell them (RecordWindow.h's
  // RecordStorage); the base class cannot.
  virtual std::optional<std::int64_t> DoCount() { return std::nullopt; }
  virtual std::optional<engine::Record> DoAtRank(std::int64_t rank);
  virtual std::optional<std::int64_t> DoRankOf(const engine::Record& /*record*/) { return std::nullopt; }
  virtual bool DoPlacesExact() { return false; }  // whether the ranks and the count above are exact
  // Reads the window again around `record` (current), as a find does.
  void GoToRecord(const engine::Record& record);
  virtual bool DoStorageChanged() { return false; }  // changed by another writer since the last call
  virtual bool DoTrustsKnownEnds() const { return false; }  // RecordStorage::TrustsKnownEnds
  virtual void DoPlacesWanted() {}                          // RecordStorage::PlacesWanted
  // RecordStorage::Order and WithEnds: the base class orders nothing and reads nothing along.
  virtual std::optional<int> DoOrder(const engine::Record& /*a*/, const engine::Record& /*b*/) { return std::nullopt; }
  struct Ends {
    std::optional<std::vector<engine::Record>> first, last;
  };
  virtual Ends DoWithEnds(bool first, bool last, std::size_t n, const std::function<void()>& read);

  // The window of records, for a storage that reads ahead for it along with other reads
  // (RecordWindow::WantsAhead).
  RecordWindow& Window();

  void AddField(std::unique_ptr<TField> field);
  void CheckActive() const;     // "name: Cannot perform this operation on a closed dataset"
  void CheckInactive() const;   // "name: Cannot perform this operation on an open dataset"
  // Reads the window again from the first record (after the order or the range changed).
  // When the read fails, `undo` puts the storage back as it was (the old order or range)
  // before the error goes on, so that the window and its storage still agree.
  void Reload(const std::function<void()>& undo = {});
  // Reads the window again around the current record, keeping it if it is still there;
  // `undo` as for Reload.
  void Refresh(const std::function<void()>& undo = {});
  // Reads the window again from the first record after the range changed; when the read
  // fails, no rows are shown (never the old range's) until a later read succeeds, the
  // links hear of it, and the error goes on.
  void ReloadOrShowNothing();
  bool Unread() const;  // showing nothing since such a read failed
  // While false, a read that meets another process's lock fails at once instead of
  // waiting for it (CheckForChanges reads so: a timer's check must not hold the window).
  virtual void DoWaitForLocks(bool /*wait*/) {}

 private:
  friend class TField;
  friend class TDataLink;
  friend class TDataSource;
  friend class TMasterDataLink;
  struct Impl;
  std::unique_ptr<Impl> state_;

  // What the links read of the window (TDataLink's rows are the window's rows from the
  // link's first one on).
  int CurrentRow() const;  // within the window; -1 when it is empty
  int FirstRowOf(const TDataLink* link) const;
  const engine::Record* CurrentRecord() const;       // the current stored record; nullptr: empty, or a new record
  std::optional<engine::RowId> CurrentRowId() const;  // nothing: empty, or a new record
  const engine::Values& RowAt(int row) const;        // the current row shows the pending change
  const engine::Value* CurrentValue(int index) const;
  void SetFieldValue(int index, engine::Value value, TField* field);

  // Called by TDataSource::SetDataSet, and when a source's links or their sizes change.
  void AttachSource(TDataSource* source);
  void DetachSource(TDataSource* source);
  void LinksChanged();  // the window takes the links' sizes
  void LinksLeft();     // the same after a link or a source left; never reads
  bool TakeViews();     // whether the rows changed

  bool HoldsChange() const;  // in edit or insert state, or a data set following it is
  void NoteRefusal(const EDBEngineError& error);
  void CheckCanModify() const;
  void CheckRequiredFields();
  void StartNewRecord(bool append);
  bool RereadRefused();    // after a refused write: whether the rows changed (a failed read: the next check reads)
  engine::Record Write();  // the pending change, as the storage returns it
  void ShowWritten(const engine::Record& record, bool deleted, bool editingEnded);
  void EndChange();         // back to browse state, the pending values gone
  int DropUntouchedNewRecord(int distance);
  bool Shows(const TDataLink* link) const;  // attached through one of the data sources
  template <class Hook> void NotifyLinks(Hook hook);
  void NotifyActive();
  void NotifyCheckBrowseMode();
  void NotifyUpdateData();
  void NotifyScrolled();  // each link hears how far its own rows moved
  void GoToEnd(bool last);  // First, Last
  void NotifyChanged();
  void NotifyEditing();
  void NotifyRecordChanging(TField* field, const engine::Value& value);  // nullptr: the change is dropped
  void NotifyRecordChanged(TField* field);
  void NotifyFocus(TField* field);
};

}  // namespace data
