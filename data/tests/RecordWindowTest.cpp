// The record window on its own, over a storage held in memory: what it reads, and a
// random sequence of moves, jumps, going to an end, new rows, posts (read around or
// placed), edits posted, deletes and view resizes, with known ends trusted or not and
// the ends read along or not, checked after every step against the storage (the stored
// rows are consecutive records of it, the current one is the one a plain model expects)
// with the window's checks on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "data/RecordWindow.h"
#include "engine/tests/support/RowIds.h"

namespace data::testing {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using engine::Record;
using Side = RecordWindow::Side;

// Records ordered by their first value, then by rowid; each call counts as one read.
class MemoryStorage : public RecordStorage {
 public:
  std::vector<Record> records;  // in order
  std::int64_t nextRowid = 1;

  static bool Less(const Record& a, const Record& b) {
    return a.values[0] != b.values[0] ? a.values[0] < b.values[0] : NumberOf(a) < NumberOf(b);
  }
  Record Add(const std::string& key) {
    Record record = engine::testing::RecordNumbered(nextRowid++, {key, "v"});
    records.insert(std::upper_bound(records.begin(), records.end(), record, Less), record);
    return record;
  }
  void Remove(std::int64_t rowid) {
    std::erase_if(records, [rowid](const Record& r) { return NumberOf(r) == rowid; });
  }
  int IndexOf(std::int64_t rowid) const {
    for (std::size_t i = 0; i < records.size(); ++i)
      if (NumberOf(records[i]) == rowid) return static_cast<int>(i);
    return -1;
  }

  std::vector<Record> First(std::size_t n) override { return Slice(0, n); }
  std::vector<Record> Last(std::size_t n) override {
    return Slice(records.size() - std::min(n, records.size()), n);
  }
  std::vector<Record> After(const Record& from, std::size_t n) override {
    FailWhenDue();
    return Slice(static_cast<std::size_t>(std::upper_bound(records.begin(), records.end(), from, Less) - records.begin()), n);
  }
  std::vector<Record> Before(const Record& from, std::size_t n) override {
    FailWhenDue();
    const auto end = static_cast<std::size_t>(std::lower_bound(records.begin(), records.end(), from, Less) - records.begin());
    const std::size_t start = end - std::min(n, end);
    return Slice(start, end - start);
  }
  // After and Before fail once this many more of them have gone through (-1: never).
  int readsBeforeFailure = -1;
  void FailWhenDue() {
    if (readsBeforeFailure >= 0 && readsBeforeFailure-- == 0) throw std::runtime_error("the read failed");
  }

  std::optional<Record> Refind(const Record& record) override {
    const int i = IndexOf(NumberOf(record));
    if (i < 0) return std::nullopt;
    return records[static_cast<std::size_t>(i)];
  }
  bool InRange(const Record&) override { return true; }
  bool trusts = false;
  bool TrustsKnownEnds() override { return trusts; }

  // With `along` on: two records are ordered without a read, and the ends are read along
  // with each read anew, however many records there are (a count known only roughly may
  // be wrong), so the window meets ends that overlap what it read.
  bool along = false;
  std::optional<int> Order(const Record& a, const Record& b) override {
    if (!along) return std::nullopt;
    return Less(a, b) ? -1 : Less(b, a) ? 1 : 0;
  }
  Ends WithEnds(bool first, bool last, std::size_t n, const std::function<void()>& read) override {
    read();
    Ends ends;
    if (along && first) ends.first = First(n);
    if (along && last) ends.last = Last(n);
    return ends;
  }

  // Ranks, when `ranks` is on: exact, as a storage with a current sample tells them.
  bool ranks = false;
  std::uint64_t rankReads = 0;
  std::optional<std::int64_t> Count() override {
    if (!ranks) return std::nullopt;
    return static_cast<std::int64_t>(records.size());
  }
  std::optional<Record> AtRank(std::int64_t rank) override {
    ++rankReads;
    if (!ranks || rank < 0 || rank >= static_cast<std::int64_t>(records.size())) return std::nullopt;
    return records[static_cast<std::size_t>(rank)];
  }
  std::optional<std::int64_t> RankOf(const Record& record) override {
    if (!ranks) return std::nullopt;
    return IndexOf(NumberOf(record));
  }

 private:
  std::vector<Record> Slice(std::size_t start, std::size_t n) const {
    const std::size_t end = std::min(records.size(), start + n);
    return {records.begin() + static_cast<std::ptrdiff_t>(start), records.begin() + static_cast<std::ptrdiff_t>(end)};
  }
};

std::string Key(int k) {
  std::string text = std::to_string(k);
  return std::string(4 - std::min<std::size_t>(4, text.size()), '0') + text;
}

class RecordWindowTest : public ::testing::Test {
 public:
  RecordWindowTest() { RecordWindow::SetChecks(true); }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) storage.Add(Key(i * 10));
  }
  std::string CurrentKey() const {
    const Record* current = window.CurrentStored();
    return current ? *current->values[0] : "<none>";
  }

  MemoryStorage storage;
  RecordWindow window{storage};
  const int view = 0, other = 0;  // their addresses name two views
};

// An end is known from the read that filled the window when that read came back short,
// or read from the end itself; otherwise asking costs one read, kept for the next move.
TEST_F(RecordWindowTest, AnEndIsKnownFromTheReadsThatFilledTheWindow) {
  Fill(100);
  window.SetViews({{&view, 4}});
  window.ReadFirst();
  EXPECT_EQ(window.Reads(), 1u);
  EXPECT_FALSE(window.More(Side::Start)) << "read from the first record";
  EXPECT_TRUE(window.More(Side::End));
  EXPECT_EQ(window.Reads(), 1u) << "the records beyond were read with the window";
  EXPECT_EQ(window.Fetched(), 4u + 8u + 1u) << "the window, two more of its rows, and one to know the end";

  window.ReadAround(storage.records[50], true, 0);  // in the middle: neither end known
  EXPECT_EQ(window.Reads(), 2u) << "from it on";
  EXPECT_TRUE(window.More(Side::Start));
  EXPECT_EQ(window.Reads(), 3u) << "one record read to know";
  EXPECT_EQ(window.MoveBy(-1).distance, -1);
  EXPECT_EQ(CurrentKey(), Key(490));
  EXPECT_EQ(window.Reads(), 3u) << "onto the record read to know";

  storage.records.resize(3);
  window.ReadLast();
  EXPECT_FALSE(window.More(Side::Start)) << "a short read met the start";
  EXPECT_FALSE(window.More(Side::End));
  EXPECT_EQ(window.Reads(), 4u);
}

// A read from an end holds two more views' rows beyond the window; a move past the end
// takes what is held there, and when that leaves fewer held than a view's rows, the
// window wants the records beyond read ahead. Read along with another read, they make
// the next moves that way cost no read, and the window lands on the storage's records;
// a read ahead that the window no longer wants (it moved past it since) is not taken.
TEST_F(RecordWindowTest, AMovePastTheEndWantsTheRecordsBeyondReadAhead) {
  Fill(100);
  window.SetViews({{&view, 4}});
  window.ReadFirst();
  EXPECT_EQ(window.Held(Side::End), 8u) << "two views' rows read with the window";
  EXPECT_FALSE(window.WantsAhead()) << "no move yet";
  window.MoveBy(3 + 6);
  EXPECT_EQ(CurrentKey(), Key(90));
  EXPECT_EQ(window.Reads(), 1u) << "onto records read with the window";
  std::optional<RecordWindow::Ahead> ahead = window.WantsAhead();
  ASSERT_TRUE(ahead) << "two held, fewer than the rows";
  EXPECT_EQ(ahead->side, Side::End);
  EXPECT_EQ(ahead->from.values[0], Key(110));
  EXPECT_EQ(ahead->n, 2u * 4u - 2u + 1u) << "up to twice the rows, and one more to know the end";
  window.TakeAhead(*ahead, storage.After(ahead->from, ahead->n));
  EXPECT_EQ(window.Held(Side::End), 8u);
  EXPECT_FALSE(window.WantsAhead());
  const std::uint64_t reads = window.Reads();
  for (int k = 10; k <= 14; ++k) {
    window.MoveBy(1);
    EXPECT_EQ(CurrentKey(), Key(k * 10));
  }
  EXPECT_EQ(window.Reads(), reads) << "held";
  ahead = window.WantsAhead();
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->from.values[0], Key(170));
  window.TakeAhead(*ahead, storage.After(ahead->from, ahead->n));
  window.MoveBy(8);
  EXPECT_EQ(CurrentKey(), Key(220));
  EXPECT_EQ(window.Reads(), reads + 1) << "the read ahead, nothing else";

  window.ReadLast();
  window.MoveBy(-3 - 6);
  EXPECT_EQ(CurrentKey(), Key(900));
  const std::optional<RecordWindow::Ahead> stale = window.WantsAhead();
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->side, Side::Start);
  EXPECT_EQ(stale->from.values[0], Key(880));
  window.MoveBy(-3);  // past what is held: read by the move itself, ahead too
  EXPECT_FALSE(window.WantsAhead());
  window.MoveBy(-6);
  EXPECT_EQ(CurrentKey(), Key(810));
  ahead = window.WantsAhead();
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->from.values[0], Key(790));
  window.TakeAhead(*stale, storage.Before(stale->from, stale->n));
  EXPECT_EQ(window.Held(Side::Start), 2u) << "no longer wanted: not taken";
  window.TakeAhead(*ahead, storage.Before(ahead->from, ahead->n));
  EXPECT_EQ(window.Held(Side::Start), 8u);
  const std::uint64_t before = window.Reads();
  window.MoveBy(-8);
  EXPECT_EQ(CurrentKey(), Key(730));
  EXPECT_EQ(window.Reads(), before);
}

// Where the storage trusts known ends (others' writes are told, and a read costs a round
// trip), moving past an end known as None and going to an end whose records are held
// read nothing; otherwise both read, since a record may have been added there. Going to
// an end whose records are not all held reads either way.
TEST_F(RecordWindowTest, TrustedEndsAreNotReadAgain) {
  for (bool trusts : {false, true}) {
    SCOPED_TRACE(trusts ? "trusted" : "not trusted");
    storage.records.clear();
    Fill(10);
    storage.trusts = trusts;
    window.SetViews({{&view, 4}});
    window.ReadFirst();  // all ten: four shown, six held, none beyond
    const std::uint64_t reads = window.Reads();
    const RecordWindow::Moved last = window.GoToEnd(Side::End);
    EXPECT_EQ(CurrentKey(), Key(90));
    EXPECT_EQ(window.Reads() - reads, trusts ? 0u : 1u);
    EXPECT_EQ(last.jumped, !trusts) << "walked when trusted";
    EXPECT_EQ(window.MoveBy(1).distance, 0);
    EXPECT_EQ(window.Reads() - reads, trusts ? 0u : 2u) << "past the end known";
    EXPECT_EQ(window.GoToEnd(Side::Start).distance, trusts ? -9 : 0);
    EXPECT_EQ(CurrentKey(), Key(0));
    EXPECT_EQ(window.Reads() - reads, trusts ? 0u : 3u);
    ASSERT_TRUE(window.Where()) << "the window's own count";
    EXPECT_EQ(window.Where()->rank, 0);
    EXPECT_EQ(window.Where()->count, 10);
    Fill(10);  // twenty now: the end was read short, and is not held whole after another read
    window.ReadAround(storage.records[1], true, 0);
    const std::uint64_t around = window.Reads();
    window.GoToEnd(Side::End);
    EXPECT_EQ(window.Reads() - around, 1u) << "not held: read";
    EXPECT_EQ(CurrentKey(), Key(90));
  }
}

// A window that holds every record, stored or held beyond its ends, knows where its
// current one is and how many there are without asking the storage (which cannot tell
// ranks here); one more record than it read makes that unknown again.
TEST_F(RecordWindowTest, AWindowHoldingEveryRecordTellsItsPlacesItself) {
  Fill(3);
  window.SetViews({{&view, 4}});
  window.ReadFirst();
  window.MoveBy(2);
  ASSERT_TRUE(window.Where());
  EXPECT_EQ(window.Where()->rank, 2);
  EXPECT_EQ(window.Where()->count, 3);
  EXPECT_EQ(window.Reads(), 1u);
  Fill(9);  // twelve: four shown, eight held
  window.ReadFirst();
  window.MoveBy(6);
  ASSERT_TRUE(window.Where());
  EXPECT_EQ(window.Where()->rank, 6);
  EXPECT_EQ(window.Where()->count, 12);
  Fill(1);
  window.ReadFirst();
  EXPECT_FALSE(window.Where()) << "the record read to know there are more is not counted by the window";
}

// Shrinking keeps the rows nearest the current one and holds the nearest dropped record
// at each end, so that moving back there reads nothing new to know the end.
TEST_F(RecordWindowTest, ShrinkingReadsNothingAndGrowingReadsAroundTheCurrentRow) {
  Fill(100);
  window.SetViews({{&view, 10}});
  window.ReadFirst();
  window.MoveBy(50);
  const std::uint64_t reads = window.Reads();
  window.SetViews({{&view, 3}});
  EXPECT_EQ(window.Reads(), reads);
  EXPECT_EQ(window.RowCount(), 3);
  EXPECT_EQ(CurrentKey(), Key(500));
  EXPECT_TRUE(window.More(Side::Start));
  EXPECT_TRUE(window.More(Side::End));
  EXPECT_EQ(window.Reads(), reads) << "the dropped records are held beyond the ends";

  window.SetViews({{&view, 3}, {&other, 7}});
  EXPECT_EQ(window.RowCount(), 7);
  EXPECT_EQ(CurrentKey(), Key(500));
  EXPECT_LE(window.FirstRowOf(&view), window.Current());
  EXPECT_GT(window.FirstRowOf(&view) + 3, window.Current());
}

// Each view hears how far its own first row moved, which is not the window's when the
// view is smaller than the window: a grid scrolls its pixels by that many rows.
TEST_F(RecordWindowTest, EachViewsShiftIsHowFarItsOwnFirstRecordMoved) {
  Fill(100);
  window.SetViews({{&view, 3}, {&other, 7}});
  window.ReadFirst();
  auto firstIndex = [&](const int& v) { return storage.IndexOf(NumberOf(*window.StoredAt(window.FirstRowOf(&v)))); };
  for (int distance : {1, 2, 4, 1, 9, -2, -5, -1, 30, -40}) {
    SCOPED_TRACE(distance);
    const int viewBefore = firstIndex(view), otherBefore = firstIndex(other);
    window.MoveBy(distance);
    EXPECT_EQ(window.ShiftOf(&view), firstIndex(view) - viewBefore);
    EXPECT_EQ(window.ShiftOf(&other), firstIndex(other) - otherBefore);
  }
}

// A new row pending while the grids resize stays where it was put: before the record it
// was inserted at, or after the last record when appended.
TEST_F(RecordWindowTest, ANewRowKeepsItsPlaceWhileTheViewsResize) {
  Fill(30);
  window.SetViews({{&view, 4}});
  window.ReadFirst();
  window.MoveBy(12);
  window.AddNewRow(false);
  for (int rows : {1, 9, 2, 6}) {
    window.SetViews({{&view, rows}});
    ASSERT_TRUE(window.HasNewRow());
    ASSERT_EQ(window.CurrentStored(), nullptr);
    ASSERT_NE(window.StoredAt(window.Current() + 1), nullptr) << rows;
    EXPECT_EQ(*window.StoredAt(window.Current() + 1)->values[0], Key(120)) << rows;
  }
  window.DropNewRow();
  EXPECT_EQ(CurrentKey(), Key(120));

  window.AddNewRow(true);
  for (int rows : {1, 8, 3}) {
    window.SetViews({{&view, rows}});
    ASSERT_EQ(window.Current(), window.RowCount() - 1) << rows;
    if (rows > 1) {
      EXPECT_EQ(*window.StoredAt(window.Current() - 1)->values[0], Key(290)) << rows;
    }
  }
}

// A long move, and a jump, read around the record at the target rank instead of walking
// there; the rank is kept exactly through the moves from an end, and asked of the
// storage after a read elsewhere.
TEST_F(RecordWindowTest, LongMovesAndJumpsGoStraightToTheRankWhenTheStorageTellsRanks) {
  Fill(5000);
  window.SetViews({{&view, 20}});
  window.ReadFirst();
  EXPECT_FALSE(window.JumpTo(4000)) << "no ranks yet: nothing read";
  EXPECT_FALSE(window.Where());
  EXPECT_EQ(window.MoveBy(1500).distance, 1500) << "without ranks a long move walks";
  EXPECT_GT(window.Reads(), 20u);

  storage.ranks = true;
  window.ResetCounts();
  ASSERT_TRUE(window.Where());
  EXPECT_EQ(window.Where()->rank, 1500) << "kept through the walk";
  const RecordWindow::Moved moved = window.MoveBy(2500);
  EXPECT_TRUE(moved.jumped);
  EXPECT_EQ(moved.distance, 2500);
  EXPECT_EQ(CurrentKey(), *storage.records[4000].values[0]);
  EXPECT_LE(window.Reads(), 4u) << "a rank, then the window around it";
  EXPECT_EQ(window.MoveBy(-3999).distance, -3999);
  EXPECT_EQ(CurrentKey(), *storage.records[1].values[0]);
  EXPECT_EQ(window.MoveBy(1).distance, 1) << "short moves still walk";
  EXPECT_EQ(window.Where()->rank, 2);

  EXPECT_EQ(window.MoveBy(100000).distance, 4997) << "a long move stops at the last record";
  EXPECT_FALSE(window.More(Side::End));
  EXPECT_EQ(window.Where()->rank, 4999);
  storage.Add("0000a");  // added before: a rank counted from the last record stays true
  EXPECT_EQ(window.Where()->rank, 5000);
  window.MoveBy(-2);
  EXPECT_EQ(window.Where()->rank, 4998);

  ASSERT_TRUE(window.JumpTo(-7));
  EXPECT_EQ(CurrentKey(), *storage.records[0].values[0]);
  EXPECT_FALSE(window.More(Side::Start));
  ASSERT_TRUE(window.JumpTo(1234));
  EXPECT_EQ(CurrentKey(), *storage.records[1234].values[0]);
  EXPECT_EQ(window.RowCount(), 20);
  window.ReadAround(storage.records[3000], true, 5);
  const std::uint64_t asked = storage.rankReads;
  EXPECT_EQ(window.Where()->rank, 3000) << "asked of the storage after a read elsewhere";
  EXPECT_EQ(storage.rankReads, asked) << "RankOf, not a skip";
}

// A rank kept from an end through moves stays true when another writer adds or removes
// a record on either side of the current one: the storage's count changing says so.
TEST_F(RecordWindowTest, AKeptRankStaysTrueWhenRecordsComeOrGoOnEitherSide) {
  struct Case {
    bool fromEnd;    // reached from the last record, else from the first
    const char* change;
  };
  for (const Case c : {Case{false, "add before"}, Case{false, "add after"}, Case{false, "remove before"},
                       Case{false, "remove after"}, Case{true, "add before"}, Case{true, "add after"},
                       Case{true, "remove before"}, Case{true, "remove after"}}) {
    SCOPED_TRACE(std::string(c.fromEnd ? "from the end, " : "from the start, ") + c.change);
    storage.records.clear();
    Fill(100);
    storage.ranks = true;
    window.SetViews({{&view, 5}});
    c.fromEnd ? window.ReadLast() : window.ReadFirst();
    window.MoveBy(c.fromEnd ? -10 : 10);
    ASSERT_TRUE(window.Where());
    const std::string change = c.change;
    const std::int64_t current = NumberOf(*window.CurrentStored());
    const int at = storage.IndexOf(current);
    if (change == "add before") storage.Add(Key(at * 10 - 5));
    if (change == "add after") storage.Add(Key(at * 10 + 5));
    if (change == "remove before") storage.Remove(NumberOf(storage.records[static_cast<std::size_t>(at - 1)]));
    if (change == "remove after") storage.Remove(NumberOf(storage.records[static_cast<std::size_t>(at + 1)]));
    ASSERT_TRUE(window.Where());
    EXPECT_EQ(window.Where()->rank, storage.IndexOf(current));
    EXPECT_EQ(window.Where()->count, static_cast<std::int64_t>(storage.records.size()));
    window.MoveBy(-1);
    EXPECT_EQ(window.Where()->rank, storage.IndexOf(current) - 1) << "kept anew through the next move";
  }
}

// A read failing part of the way through a walk leaves the window where the reads before
// it brought it: consecutive records, the views on the current row, the kept rank true.
TEST_F(RecordWindowTest, AReadFailingPartOfTheWayThroughAWalkKeepsWhatWasRead) {
  Fill(1000);
  storage.ranks = true;
  window.SetViews({{&view, 5}});
  window.ReadFirst();
  ASSERT_EQ(window.Where()->rank, 0);
  storage.readsBeforeFailure = 2;  // the walk's third piece fails
  EXPECT_THROW(window.MoveBy(500), std::runtime_error);
  storage.readsBeforeFailure = -1;
  ASSERT_NE(window.CurrentStored(), nullptr);
  const int at = storage.IndexOf(NumberOf(*window.CurrentStored()));
  EXPECT_GT(at, 0) << "the pieces read before the failure stand";
  EXPECT_LT(at, 500);
  const int first = storage.IndexOf(NumberOf(*window.StoredAt(0)));
  for (int row = 0; row < window.RowCount(); ++row)
    EXPECT_EQ(*window.StoredAt(row), storage.records[static_cast<std::size_t>(first + row)]) << row;
  EXPECT_LE(window.FirstRowOf(&view), window.Current());
  ASSERT_TRUE(window.Where());
  EXPECT_EQ(window.Where()->rank, at);
  EXPECT_EQ(window.MoveBy(1).distance, 1);
  EXPECT_EQ(window.Where()->rank, at + 1);
}

// A read that fails while the window asks about an end, or grows for a new view, leaves
// it as it was: the end unknown (asked again next time), the views on the current row.
TEST_F(RecordWindowTest, AReadFailingWhileAskingAboutAnEndOrGrowingChangesNothing) {
  Fill(100);
  window.SetViews({{&view, 8}});
  window.ReadAround(storage.records[20], true, 0);  // in the middle, read from it on: the start not known
  storage.readsBeforeFailure = 0;
  EXPECT_THROW(window.More(Side::Start), std::runtime_error);
  storage.readsBeforeFailure = -1;
  EXPECT_TRUE(window.More(Side::Start)) << "asked again, not taken as none";
  window.ReadFirst();

  window.MoveBy(50);
  ASSERT_EQ(window.Current(), 7);
  const int third = 0;
  storage.readsBeforeFailure = 0;
  EXPECT_THROW(window.SetViews({{&view, 8}, {&other, 2}, {&third, 12}}), std::runtime_error);
  storage.readsBeforeFailure = -1;
  EXPECT_EQ(CurrentKey(), Key(500));
  for (const auto& [id, rows] : {std::pair{&view, 8}, std::pair{&other, 2}, std::pair{&third, 12}}) {
    EXPECT_LE(window.FirstRowOf(id), window.Current()) << rows;
    EXPECT_GT(window.FirstRowOf(id) + rows, window.Current()) << rows;
  }
  EXPECT_EQ(window.MoveBy(1).distance, 1);
  EXPECT_EQ(CurrentKey(), Key(510));
}

// ---- random actions against the storage ----

class RecordWindowRandomTest : public RecordWindowTest, public ::testing::WithParamInterface<unsigned> {
 public:
  // What the window should show: the current record, or a new row and where it sits.
  struct Expected {
    std::optional<std::int64_t> current;  // the stored current record
    bool newRow = false;
    bool appended = false;
    std::optional<std::int64_t> below;    // an inserted new row's record below it
  };

  void CheckAgainstStorage(const std::string& step) {
    SCOPED_TRACE(step);
    // The stored rows, in order, are consecutive records of the storage.
    std::vector<const Record*> rows;
    for (int row = 0; row < window.RowCount(); ++row)
      if (const Record* stored = window.StoredAt(row)) rows.push_back(stored);
    ASSERT_EQ(rows.size(), window.StoredCount());
    ASSERT_EQ(rows.size(), std::min(window.Capacity(), storage.records.size())) << "the window is full";
    const int first = rows.empty() ? 0 : storage.IndexOf(NumberOf(*rows.front()));
    ASSERT_GE(first, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(*rows[i], storage.records[first + i]) << "row " << i;
    // The current row is the model's.
    ASSERT_EQ(window.HasNewRow(), expected.newRow);
    if (expected.newRow) {
      ASSERT_EQ(window.CurrentStored(), nullptr);
      const Record* below = window.StoredAt(window.Current() + 1);
      if (expected.appended) ASSERT_EQ(below, nullptr);
      else ASSERT_TRUE(below && NumberOf(*below) == *expected.below);
    } else if (expected.current) {
      ASSERT_NE(window.CurrentStored(), nullptr);
      ASSERT_EQ(NumberOf(*window.CurrentStored()), *expected.current);
    } else {
      ASSERT_EQ(window.Current(), -1);
    }
    // Asked sometimes only, so that ends stay unknown in between.
    if (pick(3) == 0 && !rows.empty()) {
      ASSERT_EQ(window.More(Side::Start), first > 0);
      ASSERT_EQ(window.More(Side::End), first + rows.size() < storage.records.size());
    }
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  std::optional<std::int64_t> RowidAt(int index) const {
    if (storage.records.empty()) return std::nullopt;
    return NumberOf(storage.records[std::clamp<std::size_t>(index, 0, storage.records.size() - 1)]);
  }

  std::mt19937 random{GetParam()};
  Expected expected;
};

TEST_P(RecordWindowRandomTest, ActionsKeepTheWindowConsecutiveAndOnTheExpectedRecord) {
  Fill(pick(2) ? pick(40) : 60 + pick(60));  // a few records, or more than ends read along hold
  std::vector<std::pair<RecordWindow::ViewId, int>> views = {{&view, 1 + pick(6)}};
  window.SetViews(views);
  window.ReadFirst();
  expected.current = RowidAt(0);
  CheckAgainstStorage("start");
  for (int step = 0; step < 1500 && !HasFatalFailure(); ++step) {
    std::string what;
    const int at = expected.current ? storage.IndexOf(*expected.current) : -1;
    switch (pick(14)) {
      case 0: {  // a move, sometimes a long one
        if (expected.newRow) continue;
        const int distance = pick(4) == 0 ? pick(401) - 200 : pick(17) - 8;
        what = "MoveBy " + std::to_string(distance);
        const int moved = window.MoveBy(distance).distance;
        if (at >= 0) {
          const int to = std::clamp(at + distance, 0, static_cast<int>(storage.records.size()) - 1);
          ASSERT_EQ(moved, to - at) << what;
          expected.current = RowidAt(to);
        }
        // Now and then what the window wants read ahead is read, as another read takes it along.
        if (const std::optional<RecordWindow::Ahead> ahead = window.WantsAhead(); ahead && pick(2)) {
          window.TakeAhead(*ahead, ahead->side == Side::End ? storage.After(ahead->from, ahead->n)
                                                            : storage.Before(ahead->from, ahead->n));
        }
        if (const std::optional<RecordWindow::FarWanted> far = window.WantsFar(); far && pick(2))
          window.TakeFar(*far, far->side == Side::End ? storage.Last(far->n) : storage.First(far->n));
        break;
      }
      case 1:
        what = "ReadFirst/ReadLast";
        if (pick(2)) window.ReadFirst(), expected.current = RowidAt(0);
        else window.ReadLast(), expected.current = RowidAt(static_cast<int>(storage.records.size()) - 1);
        expected.newRow = false;
        break;
      case 2: {  // a new row, appended or inserted at the current one
        if (expected.newRow) continue;
        const bool append = pick(2) || !expected.current;
        what = append ? "append" : "insert";
        window.AddNewRow(append);
        expected = {std::nullopt, true, append, append ? std::nullopt : expected.current};
        break;
      }
      case 3:
        if (!expected.newRow) continue;
        what = "drop the new row";
        window.DropNewRow();
        if (expected.appended) expected.current = RowidAt(static_cast<int>(storage.records.size()) - 1);
        else expected.current = expected.below;
        expected.newRow = false;
        break;
      case 4: {  // posting the new row: the window is read around the stored record, or shows it
        if (!expected.newRow) continue;
        const Record stored = storage.Add(Key(pick(400)));
        const bool shown = pick(2);
        what = (shown ? "post (shown) " : "post ") + *stored.values[0];
        if (shown) window.ShowPosted(stored, true);
        else window.ReadAround(stored, true, window.Current());
        expected = {NumberOf(stored), false, false, std::nullopt};
        break;
      }
      case 5: {  // deleting the current record: its neighbour, the next one first
        if (expected.newRow || !expected.current) continue;
        const Record target = *window.CurrentStored();
        what = "delete " + *target.values[0];
        storage.Remove(NumberOf(target));
        window.ReadAround(target, false, window.Current());
        expected.current = RowidAt(std::min(at, static_cast<int>(storage.records.size()) - 1));
        break;
      }
      case 6: {  // a grid grows or shrinks, a second one comes or goes
        if (pick(3) == 0) {
          if (views.size() == 1) views.push_back({&other, 1 + pick(9)});
          else views.pop_back();
        } else {
          views[pick(static_cast<int>(views.size()))].second = 1 + pick(9);
        }
        what = "views " + std::to_string(views.size());
        window.SetViews(views);
        break;
      }
      case 7:
        if (expected.newRow) continue;
        what = "reread";
        window.Reread();
        break;
      case 9: {  // a jump to a rank, when the storage tells them
        if (expected.newRow) continue;
        storage.ranks = pick(2) == 0;
        const int count = static_cast<int>(storage.records.size());
        const int rank = pick(count + 6) - 3;
        what = "jump to " + std::to_string(rank);
        const bool jumped = window.JumpTo(rank);
        ASSERT_EQ(jumped, storage.ranks) << what;
        if (jumped) expected.current = RowidAt(std::max(rank, 0));
        if (jumped && expected.current) {
          ASSERT_EQ(window.Where()->rank, std::clamp(rank, 0, count - 1)) << what;
        }
        break;
      }
      case 8: {  // another value of the current record, stored by someone else, then reread
        if (expected.newRow || !expected.current) continue;
        what = "another value of the current record, then reread";
        storage.records[static_cast<std::size_t>(at)].values[1] = "w" + std::to_string(step);
        ASSERT_TRUE(window.Reread()) << what;
        ASSERT_EQ(window.CurrentStored()->values[1], storage.records[static_cast<std::size_t>(at)].values[1]);
        break;
      }
      case 10: {  // another writer adds, changes and deletes records, the current one among them
        if (expected.newRow) continue;
        what = "another writer, then reread";
        std::vector<Record> shown;
        for (int row = 0; row < window.RowCount(); ++row) shown.push_back(*window.StoredAt(row));
        const int shownRow = window.Current();
        for (int i = pick(3); i > 0; --i) storage.Add(Key(pick(400)));
        if (!storage.records.empty() && pick(2))
          storage.records[pick(static_cast<int>(storage.records.size()))].values[1] = "o" + std::to_string(step);
        std::optional<Record> gone;
        if (!storage.records.empty() && pick(3) == 0) {
          const int now = expected.current ? storage.IndexOf(*expected.current) : -1;
          const int victim = pick(2) && now >= 0 ? now : pick(static_cast<int>(storage.records.size()));
          gone = storage.records[victim];
          storage.Remove(NumberOf(*gone));
        }
        const bool changed = window.Reread();
        std::vector<Record> now;
        for (int row = 0; row < window.RowCount(); ++row) now.push_back(*window.StoredAt(row));
        ASSERT_EQ(changed, now != shown || window.Current() != shownRow) << what;
        if (!expected.current) {
          expected.current = RowidAt(0);
        } else if (gone && NumberOf(*gone) == *expected.current) {  // its neighbour, the next one first
          const auto next = std::upper_bound(storage.records.begin(), storage.records.end(), *gone, MemoryStorage::Less);
          expected.current = next != storage.records.end() ? std::optional(NumberOf(*next))
                                                           : RowidAt(static_cast<int>(storage.records.size()) - 1);
        }
        break;
      }
      case 11: {  // posting another key for the current record
        if (expected.newRow || !expected.current) continue;
        Record changed = *window.CurrentStored();
        changed.values[0] = Key(pick(400));
        what = "post an edit to " + *changed.values[0];
        storage.Remove(NumberOf(changed));
        storage.records.insert(std::upper_bound(storage.records.begin(), storage.records.end(), changed, MemoryStorage::Less),
                               changed);
        window.ShowPosted(changed, true);
        break;
      }
      case 12: {  // Ctrl+Home or Ctrl+End
        if (expected.newRow) continue;
        const bool end = pick(2);
        what = end ? "GoToEnd (last)" : "GoToEnd (first)";
        window.GoToEnd(end ? Side::End : Side::Start);
        expected.current = RowidAt(end ? static_cast<int>(storage.records.size()) - 1 : 0);
        break;
      }
      case 13:  // known ends trusted or not, the ends read along or not
        if (pick(2)) storage.trusts = !storage.trusts;
        else storage.along = !storage.along;
        what = std::string(storage.trusts ? "trusted" : "not trusted") + (storage.along ? ", along" : "");
        break;
    }
    CheckAgainstStorage(std::to_string(step) + ": " + what);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecordWindowRandomTest, ::testing::Values(20261218u, 11u, 424242u, 5u, 7u, 99u, 2027u, 31337u));

}  // namespace
}  // namespace data::testing
