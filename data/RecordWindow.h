// RecordWindow: the few records a data set holds of its storage, the current one among
// them, what is known of the records beyond the window's two ends, and the first row
// that each view (a link: a grid, a detail's master link) shows. Moves, jumps and
// re-reads go through here and read only what the window needs.
//
// Rows. The window shows rows 0..RowCount()-1: its stored records in the storage's
// order, and while a new record is pending, that record at the current row (it is not
// stored, so it is not among the stored records; the stored record that was at that
// row shows one row further down). Its values live with the data set, not here.
//
// Invariants, kept by every operation (a failed read included: what the window holds
// then is what the reads before it brought) and checked after each one when checks are
// on, as far as they can be told without the storage (RecordWindow::Check):
//   W1 the stored records are consecutive records of the storage as the reads that
//      brought them found it, each at most once, and at most Capacity() of them;
//   W2 Current() is -1 exactly when there are no rows, else 0 <= Current() < RowCount();
//      a pending new record exists only at the current row;
//   W3 beyond each end of the window the nearest records may be held (consecutive, in
//      order, never a stored one, at most twice the capacity), and beyond those (beyond
//      the stored ones when none are held) more records are Unknown (asked of the
//      storage when needed), None, or Some; the end is that of the stored records (a
//      pending record has no place in the storage yet). Where that is not None, the
//      storage's farthest records that way may be known as well (the far block: the
//      last ones at the end, the first ones at the start; consecutive, in order, more
//      than Capacity() and at most FarLimit() of them, never a stored or held one);
//   W4 each view sees rows First()..First()+rows-1: the current row among them, and
//      First() no further down than needed to fill the view (0 <= First()
//      <= max(0, RowCount() - rows));
//   W5 Capacity() is the largest view's rows (1 without views);
//   W6 a rank the window keeps for its current record is never negative, and holds
//      for the storage's count it was last told with.
// A read that returns fewer records than asked has met the end it read towards. A move
// past an end known as None still reads (a record may have been added there since),
// unless the storage trusts known ends (RecordStorage::TrustsKnownEnds).
// Far blocks: where known ends are trusted, a read anew asks the storage for its first
// and last records too, which it reads along where that costs no round trip of its own
// (and another read may take along those it still lacks: WantsFar); going to that end
// then takes them without a read, and what the window held from the other end on
// becomes that end's far block. A read that way which meets the block (or
// the end) cuts it; fewer than Capacity() left are dropped.
// Posts: the record a post wrote is placed among the records the window holds, without a
// read, where the storage orders it without a read and it falls between two of them or
// beyond an end known as None; otherwise the window is read around it.
// Reading ahead: a move past an end takes the records held there first, and a read it
// needs brings twice the capacity more to hold; records that leave the window at the
// other end are held there. After a move past an end that leaves fewer records held
// there than the capacity, the window wants a read ahead (WantsAhead), which another
// read may take along (a detail's, following this window's move: on a server both in
// one round trip); otherwise a later move reads itself.
// Places: the current record's rank is kept exactly from a read at either end through
// every move; after other reads, and when the storage's count changes (another writer
// added or removed records, on either side), it is asked of the storage (an estimate)
// unless the current record is at an end the window knows. A move
// further than kWalkLimit records, and a jump, go to the storage's record at the target
// rank (a seek and a few skips) when the storage can tell ranks, else they walk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Record.h"

namespace data {

// What a window reads: the records of a data set in its order, within its range.
class RecordStorage {
 public:
  virtual ~RecordStorage() = default;
  virtual std::vector<engine::Record> First(std::size_t n) = 0;
  virtual std::vector<engine::Record> Last(std::size_t n) = 0;  // in order, the last one last
  // Strictly after or before `from`'s position, which need not be a stored record;
  // in order (Before: the nearest one last).
  virtual std::vector<engine::Record> After(const engine::Record& from, std::size_t n) = 0;
  virtual std::vector<engine::Record> Before(const engine::Record& from, std::size_t n) = 0;
  // Before and After of one record at once, where the storage can read them together (on
  // a server in one round trip).
  using Both = std::pair<std::vector<engine::Record>, std::vector<engine::Record>>;
  virtual Both Around(const engine::Record& from, std::size_t before, std::size_t after) {
    return {Before(from, before), After(from, after)};
  }
  virtual std::optional<engine::Record> Refind(const engine::Record& record) = 0;  // nothing: gone or out of range
  virtual bool InRange(const engine::Record& record) = 0;  // the range's own test, no read
  // Ranks (0 = the first record), where the storage can tell them cheaply, roughly: how
  // many records there are (nothing: ranks cannot be told now), the record at a rank
  // (nothing: past the end), a record's rank.
  virtual std::optional<std::int64_t> Count() { return std::nullopt; }
  virtual std::optional<engine::Record> AtRank(std::int64_t /*rank*/) { return std::nullopt; }
  virtual std::optional<std::int64_t> RankOf(const engine::Record& /*record*/) { return std::nullopt; }
  // Whether an end found is trusted until the window is read anew (others' writes are
  // told to the data set, which then reads again; a read would cost a round trip), so
  // that moving past it, or going to it, reads nothing.
  virtual bool TrustsKnownEnds() { return false; }
  // Places were asked for and the window told them itself: the storage may get ready to
  // tell them once it cannot (a sample of its keys read in the background).
  virtual void PlacesWanted() {}
  // The order of two records (<0, 0, >0; ties of keys broken by the identity), where the
  // storage tells it without a read; nothing otherwise.
  virtual std::optional<int> Order(const engine::Record& /*a*/, const engine::Record& /*b*/) { return std::nullopt; }
  // Runs `read` (one read anew: First, Last or Around) and with it, where the storage reads
  // them along at no round trip of their own and there are more records than `read` asks
  // for, its first and last n records (those asked for), as First and Last return them.
  // Nothing comes back for those not read.
  struct Ends {
    std::optional<std::vector<engine::Record>> first, last;
  };
  virtual Ends WithEnds(bool /*first*/, bool /*last*/, std::size_t /*n*/, const std::function<void()>& read) {
    read();
    return {};
  }
};

class RecordWindow {
 public:
  enum class Side { Start, End };
  using ViewId = const void*;

  explicit RecordWindow(RecordStorage& storage) : storage_(storage) {}

  // Invariant checks after every operation (a failure aborts with the invariant's
  // name). Off by default; the tests turn them on.
  static void SetChecks(bool on);

  // ---- views ----
  // Each view asks for a number of rows; the window holds as many stored records as
  // the largest one. A change of capacity shrinks the window without a read, or reads
  // it again around the current row; true when the rows changed.
  bool SetViews(const std::vector<std::pair<ViewId, int>>& views);
  int FirstRowOf(ViewId view) const;  // 0 for a view the window does not know
  // How many records a view's first row moved by in the last move (>0: its rows scrolled
  // up); 0 for a view the window does not know.
  int ShiftOf(ViewId view) const;
  std::size_t Capacity() const { return capacity_; }

  // ---- reading ----
  void Clear();                 // no rows, both ends unknown
  void ResetCounts();           // Reads() and Fetched() start again from 0
  void ReadFirst();             // the first records, the first one current
  void ReadLast();              // the last records, the last one current
  // The window read anew with `anchor` current at about row `row`; when the anchor is
  // not to be included (it was deleted, or left the range), its nearest neighbour is
  // current, the next one first. Filled up from before where the records after run out.
  void ReadAround(const engine::Record& anchor, bool includeAnchor, int row);
  // After a post: the record as written (`inRange`: it lies within the storage's range)
  // current at the current row, in place of the pending new record or of the current
  // record that was edited. Placed without a read where it can be (see Posts above),
  // otherwise read around as ReadAround does (its neighbour current when out of range).
  void ShowPosted(const engine::Record& record, bool inRange);
  // The window read anew around the current record as the storage has it now (another
  // writer may have changed it); a record that is gone makes its neighbour current.
  // Each view keeps its first row where it can, so that rows that did not change do not
  // move. Returns whether the rows or their values changed.
  bool Reread();

  // ---- moving ----
  static constexpr int kWalkLimit = 1024;  // a longer move jumps when ranks can be told
  struct Moved {
    int distance = 0;     // how far the current row moved in the data set's order
    int shift = 0;        // how far the first row moved (>0: rows scrolled up)
    bool jumped = false;  // read anew around the target: every row may have changed
  };
  // Moves the current row, reading past the window's ends in pieces so that memory
  // stays flat. No new record may be pending.
  Moved MoveBy(int distance);
  // The first or the last record current: where the storage trusts known ends, a walk to
  // it when the window holds the records up to that end, or the far block taken there;
  // else ReadFirst or ReadLast.
  Moved GoToEnd(Side side);

  // ---- places ----
  struct Place {
    std::int64_t rank = 0;   // of the current stored record, 0 = the first
    std::int64_t count = 0;  // the records in the storage
    bool exact = false;      // counted by the window itself, which holds every record
  };
  // Where the current record is; nothing when the storage cannot count now (or no rows).
  std::optional<Place> Where();
  // The window read anew around the record at `rank` (clamped to the records), at the
  // current row's place in the views. False, reading nothing, when ranks cannot be told.
  // No new record may be pending.
  bool JumpTo(std::int64_t rank);

  // ---- the pending new record ----
  // A new row: appended after the last record (the last records are read first), or
  // inserted at the current row. Both ends stay as they were: they are the stored ones'.
  void AddNewRow(bool append);
  void DropNewRow();  // the row below (or the last one) becomes current
  bool HasNewRow() const { return newRow_; }

  // ---- what it holds ----
  int RowCount() const { return static_cast<int>(stored_.size()) + (newRow_ ? 1 : 0); }
  int Current() const { return current_; }
  const engine::Record* StoredAt(int row) const;  // nullptr: the pending new record
  const engine::Record* CurrentStored() const { return current_ < 0 ? nullptr : StoredAt(current_); }
  std::size_t StoredCount() const { return stored_.size(); }
  // Whether records lie beyond an end of the window. An end not known yet costs one
  // read, whose record is kept for the next move that way.
  bool More(Side side);

  // ---- reading ahead ----
  // The read the window would like done with another one: up to n records strictly
  // beyond `from` (the farthest record it knows on that side), as After (End) or Before
  // (Start) reads them. Nothing when it wants none.
  struct Ahead {
    Side side;
    engine::Record from;
    std::size_t n;
  };
  std::optional<Ahead> WantsAhead() const;
  // The records that read brought, in the storage's order (as After and Before return
  // them); ignored when the window no longer wants that read (it moved or read since).
  void TakeAhead(const Ahead& asked, std::vector<engine::Record> records);
  // The far block the window would like read with another read, where known ends are
  // trusted and it has none at that end: the first n records of the storage (Start) or
  // the last n (End), as First and Last read them. Taken as AdoptFar would, unless the
  // window no longer wants it (it holds one there by now, or that end is known).
  struct FarWanted {
    Side side;
    std::size_t n;
  };
  std::optional<FarWanted> WantsFar();
  void TakeFar(const FarWanted& asked, std::vector<engine::Record> records);
  std::size_t Held(Side side) const { return edges_[Index(side)].held.size(); }
  std::size_t FarHeld(Side side) const { return edges_[Index(side)].far.size(); }  // the far block's records

  // Reads (one storage call each) and records fetched since the last ResetCounts.
  std::uint64_t Reads() const { return reads_; }
  std::uint64_t Fetched() const { return fetched_; }

 private:
  // What is known beyond one end: the records held there, the nearest first, and whether
  // more lie beyond those (beyond the stored ones when none are held): not known yet
  // (more unset), none, or some.
  struct Edge {
    std::deque<engine::Record> held;
    std::optional<bool> more;
    std::vector<engine::Record> far;  // the far block, in the storage's order (empty: none known)
    bool None() const { return held.empty() && more == false; }
  };
  struct View {
    ViewId id;
    int rows;
    int first;
    int shift = 0;  // of its first row in the last move that kept it
  };

  static constexpr int Index(Side side) { return side == Side::Start ? 0 : 1; }
  static constexpr Side Opposite(Side side) { return side == Side::Start ? Side::End : Side::Start; }
  Edge& EdgeAt(Side side) { return edges_[Index(side)]; }

  std::vector<engine::Record> Fetch(Side side, const engine::Record& from, std::size_t n);  // nearest first
  std::vector<engine::Record> Counted(std::vector<engine::Record> records);
  std::vector<engine::Record> ReadBeyond(Side side, std::size_t n);  // nearest first
  void ReadEnd(Side side);
  void FillAround(const engine::Record& anchor, bool includeAnchor, int row);
  int StepWithin(Side side, long long distance);
  void WalkBeyond(Side side, long long asked, long long& moved, int& shift);
  void PushAt(Side side, std::vector<engine::Record> records);  // nearest first
  int TrimToCapacity(Side keepSide);  // returns how many rows left the start
  void DropAt(Side side, std::size_t count);
  std::size_t HeldLimit() const { return 2 * capacity_; }
  std::size_t FarLimit() const { return capacity_ + HeldLimit() + 1; }  // what a read from an end brings
  // A read anew, with the storage's ends asked along where known ends are trusted.
  RecordStorage::Ends ReadWithEnds(bool first, bool last, const std::function<void()>& read);
  void AdoptFar(Side side, std::optional<std::vector<engine::Record>> far);
  void TrimFar(Side side);  // W3's far block kept: held from where the window meets it
  bool Holds(const engine::Record& record) const;  // stored or held, by identity
  void JumpToFar(Side side);
  std::vector<engine::Record> Sequence() const;  // held at the start, stored, held at the end: in order
  bool PlacePosted(const engine::Record& record);  // false: it cannot be placed without a read
  void TrimHeld(Edge& edge);  // to HeldLimit(), the farthest dropped
  const engine::Record& Farthest(Side side) const;  // held there, else stored: the window has records
  void SetStored(std::vector<engine::Record> records, int current);
  void Shrink();
  void Grow();
  void FitViews(std::optional<int> shift);  // nothing: every view starts again at row 0
  void Check(const char* operation) const;
  Moved JumpBy(long long distance, const Place& from);

  // The current record's rank as kept: counted from the first or from the last record,
  // under the storage's count when it was last told (nothing: not told yet).
  struct Rank {
    std::int64_t value = 0;
    bool fromEnd = false;
    std::optional<std::int64_t> count;
  };
  std::optional<Rank> RankAtAnEnd() const;  // no read: the current record is at an end known
  std::optional<Rank> rank_;
  std::optional<Side> aheadSide_;  // the side the last move past an end went to (nothing: since read anew)

  RecordStorage& storage_;
  std::deque<engine::Record> stored_;
  int current_ = -1;
  bool newRow_ = false;
  std::size_t capacity_ = 1;
  Edge edges_[2];
  std::vector<View> views_;
  std::uint64_t reads_ = 0;
  std::uint64_t fetched_ = 0;
};

}  // namespace data
