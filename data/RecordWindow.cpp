#include "data/RecordWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace data {

using engine::Record;

namespace {
bool checks = false;
}  // namespace

void RecordWindow::SetChecks(bool on) { checks = on; }

// ---- views ----

bool RecordWindow::SetViews(const std::vector<std::pair<ViewId, int>>& views) {
  std::vector<View> next;
  std::size_t capacity = 1;
  for (const auto& [id, asked] : views) {
    const int rows = std::max(asked, 1);
    next.push_back(View{id, rows, FirstRowOf(id), 0});
    capacity = std::max(capacity, static_cast<std::size_t>(rows));
  }
  views_ = std::move(next);
  bool reread = false;
  if (capacity != capacity_) {
    const bool shrinks = capacity < capacity_;
    capacity_ = capacity;
    if (current_ >= 0) {
      try {
        shrinks ? Shrink() : Grow();
      } catch (...) {  // a failed read leaves the rows as they were: the views fit them
        TrimFar(Side::Start), TrimFar(Side::End);
        FitViews(0);
        Check("SetViews");
        throw;
      }
      reread = true;
    }
    TrimFar(Side::Start), TrimFar(Side::End);
  }
  FitViews(reread ? std::nullopt : std::optional<int>(0));
  Check("SetViews");
  return reread;
}

int RecordWindow::FirstRowOf(ViewId view) const {
  for (const View& v : views_)
    if (v.id == view) return v.first;
  return 0;
}

int RecordWindow::ShiftOf(ViewId view) const {
  for (const View& v : views_)
    if (v.id == view) return v.shift;
  return 0;
}

// No read: the window keeps the rows from the top down to the current one (so views
// keep their first rows where they can) and the records dropped at each end are held
// beyond it. An inserted new row keeps the record below it too:
// that is where the new row is, and where dropping it lands.
void RecordWindow::Shrink() {
  for (Edge& edge : edges_) TrimHeld(edge);
  const int keep = static_cast<int>(capacity_) + (newRow_ ? 1 : 0);
  const int drop = std::max(RowCount() - keep, 0);
  const int last = newRow_ && current_ + 1 < RowCount() ? current_ + 1 : current_;
  const int front = std::min(drop, std::max(last - keep + 1, 0));
  DropAt(Side::Start, static_cast<std::size_t>(front));  // all before the current row: stored ones
  DropAt(Side::End, static_cast<std::size_t>(drop - front));
  current_ -= front;
}

// The window is read again around the current row; a pending new record keeps its
// place beside the stored record it was next to (the one below it, else the one above).
void RecordWindow::Grow() {
  if (!newRow_) {
    const Record current = *CurrentStored();
    FillAround(current, true, current_);
    return;
  }
  if (stored_.empty()) return;  // the new record is all there is: nothing to read around
  const int row = current_;
  const bool below = static_cast<std::size_t>(row) < stored_.size();
  const Record neighbour = below ? stored_[row] : stored_[row - 1];
  FillAround(neighbour, true, below ? row : row - 1);
  newRow_ = true;
  if (!below) ++current_;
}

void RecordWindow::FitViews(std::optional<int> shift) {
  const int active = std::max(current_, 0);
  for (View& view : views_) {
    int first = shift ? view.first - *shift : 0;
    first = std::clamp(first, active - view.rows + 1, active);
    first = std::max(0, std::min(first, RowCount() - view.rows));
    view.shift = shift ? *shift + first - view.first : 0;
    view.first = first;
  }
}

// ---- reading ----

std::vector<Record> RecordWindow::Counted(std::vector<Record> records) {
  ++reads_;
  fetched_ += records.size();
  return records;
}

std::vector<Record> RecordWindow::Fetch(Side side, const Record& from, std::size_t n) {
  if (side == Side::End) return Counted(storage_.After(from, n));
  std::vector<Record> got = Counted(storage_.Before(from, n));
  std::reverse(got.begin(), got.end());
  return got;
}

void RecordWindow::Clear() {
  stored_.clear();
  current_ = -1;
  newRow_ = false;
  edges_[0] = edges_[1] = Edge{};
  rank_.reset();
  aheadSide_.reset();
  FitViews(std::nullopt);
  Check("Clear");
}

void RecordWindow::ResetCounts() { reads_ = fetched_ = 0; }

void RecordWindow::SetStored(std::vector<Record> records, int current) {
  stored_.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  newRow_ = false;
  current_ = stored_.empty() ? -1 : std::clamp(current, 0, static_cast<int>(stored_.size()) - 1);
  edges_[0] = edges_[1] = Edge{};
  aheadSide_.reset();
  FitViews(std::nullopt);
}

// A read from an end brings HeldLimit() records more than the window holds, kept beyond
// its far end, and one more: whether there are others is then known without another
// read (on a server, another round trip), and the next pages that way need none.
void RecordWindow::ReadEnd(Side side) {
  const std::size_t asked = FarLimit();
  std::vector<Record> got;
  RecordStorage::Ends ends = ReadWithEnds(side == Side::End, side == Side::Start, [&] {
    got = Counted(side == Side::Start ? storage_.First(asked) : storage_.Last(asked));
  });
  const bool short_ = got.size() < asked;
  std::vector<Record> beyond;  // the nearest first
  if (got.size() > capacity_) {
    const std::size_t extra = got.size() - capacity_;
    if (side == Side::Start) {
      beyond.assign(std::make_move_iterator(got.end() - static_cast<std::ptrdiff_t>(extra)), std::make_move_iterator(got.end()));
      got.resize(capacity_);
    } else {
      beyond.assign(std::make_move_iterator(got.begin()), std::make_move_iterator(got.begin() + static_cast<std::ptrdiff_t>(extra)));
      std::reverse(beyond.begin(), beyond.end());
      got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(extra));
    }
  }
  const int current = side == Side::Start ? 0 : static_cast<int>(got.size()) - 1;
  SetStored(std::move(got), current);
  EdgeAt(side).more = false;
  Edge& opposite = EdgeAt(Opposite(side));
  for (Record& r : beyond) opposite.held.push_back(std::move(r));
  opposite.more = short_ ? std::optional<bool>(false) : std::nullopt;
  TrimHeld(opposite);
  rank_ = Rank{0, side == Side::End, std::nullopt};
  AdoptFar(Side::Start, std::move(ends.first));
  AdoptFar(Side::End, std::move(ends.last));
}

void RecordWindow::ReadFirst() {
  ReadEnd(Side::Start);
  Check("ReadFirst");
}

RecordWindow::Moved RecordWindow::GoToEnd(Side side) {
  const Edge& edge = EdgeAt(side);
  if (current_ >= 0 && !newRow_ && (edge.more == false || !edge.far.empty()) && storage_.TrustsKnownEnds()) {
    if (edge.more != false) {
      JumpToFar(side);
      Check(side == Side::Start ? "GoToEnd (first)" : "GoToEnd (last)");
      return Moved{0, 0, true};
    }
    const int within = side == Side::End ? RowCount() - 1 - current_ : current_;
    const int distance = within + static_cast<int>(edge.held.size());
    return MoveBy(side == Side::End ? distance : -distance);
  }
  ReadEnd(side);
  Check(side == Side::Start ? "ReadFirst" : "ReadLast");
  return Moved{0, 0, true};
}

void RecordWindow::ReadLast() {
  ReadEnd(Side::End);
  Check("ReadLast");
}

void RecordWindow::ReadAround(const Record& anchor, bool includeAnchor, int row) {
  FillAround(anchor, includeAnchor, row);
  rank_.reset();
  Check("ReadAround");
}

void RecordWindow::ShowPosted(const Record& record, bool inRange) {
  if (inRange && PlacePosted(record)) {
    Check("ShowPosted");
    return;
  }
  ReadAround(record, inRange, current_);
}

// The record among those the window holds, by the storage's order, the window laid out
// around it as a read around it would (the current row's place kept, filled from before
// where the records after run out). Only where that needs no read: every comparison
// told without one, the record between two held ones or beyond an end known as None, and
// enough records to fill the window. The kept rank follows: the records before (or after)
// the sequence the window holds are the same ones, one record more or the same count.
bool RecordWindow::PlacePosted(const Record& record) {
  const bool replacing = !newRow_;  // an edit was posted: the current stored record is the one written
  if (replacing && !CurrentStored()) return false;
  Edge& start = EdgeAt(Side::Start);
  Edge& end = EdgeAt(Side::End);
  std::vector<Record> sequence;
  sequence.reserve(start.held.size() + stored_.size() + end.held.size() + 1);
  for (auto it = start.held.rbegin(); it != start.held.rend(); ++it) sequence.push_back(*it);
  // The record whose rank is kept (the current one, or the one a new row stands before or after), in the sequence as it was.
  std::optional<std::size_t> ranked;
  if (!stored_.empty())
    ranked = sequence.size() + static_cast<std::size_t>(replacing ? current_ : std::min<int>(current_, static_cast<int>(stored_.size()) - 1));
  for (std::size_t i = 0; i < stored_.size(); ++i)
    if (!replacing || static_cast<int>(i) != current_) sequence.push_back(stored_[i]);
  sequence.insert(sequence.end(), end.held.begin(), end.held.end());
  const std::size_t was = sequence.size() + (replacing ? 1 : 0);
  for (const Record& r : sequence)
    if (r.id == record.id) return false;
  std::size_t low = 0, high = sequence.size();  // the sequence is in order (W1, W3)
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const std::optional<int> order = storage_.Order(sequence[middle], record);
    if (!order || *order == 0) return false;
    if (*order < 0) low = middle + 1;
    else high = middle;
  }
  const std::size_t at = low;
  if (at == 0 && start.more != false) return false;  // it may belong before records not held
  if (at == sequence.size() && end.more != false) return false;
  sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(at), record);
  const std::size_t count = sequence.size();
  if (count < capacity_ && (start.more != false || end.more != false)) return false;  // a read would fill the window
  const std::size_t wantBefore = std::min<std::size_t>(static_cast<std::size_t>(std::max(current_, 0)), capacity_ - 1);
  const std::size_t after = std::min(capacity_ - 1 - std::min(wantBefore, at), count - 1 - at);
  const std::size_t before = std::min(at, capacity_ - 1 - after);
  std::optional<Rank> rank;
  if (rank_ && ranked) {
    const auto q = static_cast<std::int64_t>(*ranked);
    const std::int64_t value = rank_->fromEnd
                                   ? rank_->value - (static_cast<std::int64_t>(was) - 1 - q) + static_cast<std::int64_t>(count - 1 - at)
                                   : rank_->value - q + static_cast<std::int64_t>(at);
    if (value >= 0) rank = Rank{value, rank_->fromEnd, std::nullopt};  // the storage's count is told again
  }
  const std::optional<bool> startMore = start.more, endMore = end.more;
  std::vector<Record> startFar = std::move(start.far), endFar = std::move(end.far);
  std::deque<Record> heldBefore, heldAfter;  // the nearest first
  for (std::size_t i = at - before; i-- > 0;) heldBefore.push_back(std::move(sequence[i]));
  for (std::size_t i = at + after + 1; i < count; ++i) heldAfter.push_back(std::move(sequence[i]));
  SetStored(std::vector<Record>(std::make_move_iterator(sequence.begin() + static_cast<std::ptrdiff_t>(at - before)),
                                std::make_move_iterator(sequence.begin() + static_cast<std::ptrdiff_t>(at + after + 1))),
            static_cast<int>(before));
  start.held = std::move(heldBefore), start.more = startMore, start.far = std::move(startFar);
  end.held = std::move(heldAfter), end.more = endMore, end.far = std::move(endFar);
  TrimHeld(start);
  TrimHeld(end);
  TrimFar(Side::Start);
  TrimFar(Side::End);
  rank_ = rank;
  return true;
}

// Every read happens before the window changes, so a failed read leaves it as it was.
// Both sides are read at once, each with HeldLimit() records more and one to know the
// end: those the window does not show are held beyond its ends.
void RecordWindow::FillAround(const Record& anchor, bool includeAnchor, int row) {
  const std::size_t capacity = capacity_;
  const std::size_t extra = HeldLimit() + 1;
  const std::size_t wantBefore = std::min<std::size_t>(std::max(row, 0), capacity - 1);
  const std::size_t mostAfter = capacity - 1 + (includeAnchor ? 0 : 1);  // as many as the window could take
  RecordStorage::Both both;
  RecordStorage::Ends ends = ReadWithEnds(true, true, [&] {
    if (wantBefore) {
      both = storage_.Around(anchor, wantBefore + extra, mostAfter + extra);
      both.first = Counted(std::move(both.first));  // two reads, if in one round trip
    } else {
      both.second = storage_.After(anchor, mostAfter + extra);
    }
  });
  std::vector<Record> before = std::move(both.first);  // the nearest last
  std::vector<Record> after = Counted(std::move(both.second));
  std::deque<Record> heldBefore, heldAfter;  // the nearest first
  bool startKnown = wantBefore > 0 && before.size() < wantBefore + extra;  // nothing before the held ones
  const bool endKnown = after.size() < mostAfter + extra;
  if (before.size() > wantBefore) {  // the farthest ones, first in the read, are held
    const auto surplus = static_cast<std::ptrdiff_t>(before.size() - wantBefore);
    for (auto it = before.begin() + surplus; it != before.begin();) heldBefore.push_back(std::move(*--it));
    before.erase(before.begin(), before.begin() + surplus);
  }
  bool atStart = before.size() < wantBefore;
  const std::size_t wantAfter = capacity - 1 - before.size() + (includeAnchor ? 0 : 1);
  const bool atEnd = after.size() < wantAfter;
  while (after.size() > wantAfter) {
    heldAfter.push_front(std::move(after.back()));
    after.pop_back();
  }
  if (!includeAnchor && after.empty() && wantBefore == 0) {  // the anchor was last: its predecessor is current
    before = Counted(storage_.Before(anchor, capacity));
    atStart = before.size() < capacity;
    startKnown = false;
    heldBefore.clear();
  }
  std::vector<Record> window = std::move(before);
  int current = static_cast<int>(window.size());
  if (includeAnchor) window.push_back(anchor);
  else if (after.empty()) current -= 1;
  window.insert(window.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  // Short after the anchor: the window is filled from before it, the held ones first.
  while (!window.empty() && window.size() < capacity && !heldBefore.empty()) {
    window.insert(window.begin(), std::move(heldBefore.front()));
    heldBefore.pop_front();
    ++current;
  }
  if (!window.empty() && window.size() < capacity && !atStart && !startKnown) {
    const std::size_t wantMore = capacity - window.size();
    std::vector<Record> more = Counted(storage_.Before(window.front(), wantMore));
    atStart = more.size() < wantMore;
    current += static_cast<int>(more.size());
    window.insert(window.begin(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  SetStored(std::move(window), current);
  Edge& start = EdgeAt(Side::Start);
  Edge& end = EdgeAt(Side::End);
  if (atStart || startKnown) start.more = false;  // beyond the held ones, if any
  start.held = std::move(heldBefore);
  if (atEnd || endKnown) end.more = false;
  end.held = std::move(heldAfter);
  TrimHeld(start);
  TrimHeld(end);
  AdoptFar(Side::Start, std::move(ends.first));
  AdoptFar(Side::End, std::move(ends.last));
}

bool RecordWindow::Reread() {
  const std::deque<Record> before = stored_;
  const int row = current_;
  std::vector<int> firsts;
  for (const View& view : views_) firsts.push_back(view.first);
  const Record* stored = CurrentStored();
  if (!stored) {
    ReadEnd(Side::Start);
  } else {
    const Record current = *stored;
    ++reads_;
    if (std::optional<Record> found = storage_.Refind(current)) FillAround(*found, true, current_);
    else FillAround(current, false, current_);
  }
  rank_.reset();  // the record may have moved in the order
  for (std::size_t i = 0; i < views_.size(); ++i) views_[i].first = firsts[i];
  FitViews(0);
  Check("Reread");
  return current_ != row || stored_ != before;
}

bool RecordWindow::More(Side side) {
  Edge& edge = EdgeAt(side);
  if (!edge.held.empty()) return true;
  if (!edge.more) {
    std::vector<Record> got;  // the end stays unknown when the read fails
    if (!stored_.empty()) got = Fetch(side, side == Side::Start ? stored_.front() : stored_.back(), 1);
    if (got.empty()) edge.more = false;
    else edge.held.push_back(std::move(got.front()));
    TrimFar(side);
    Check("More");
  }
  return !edge.held.empty() || *edge.more;
}

// Up to n records beyond one end, those held there first. A read, when one is needed,
// brings HeldLimit() records more, and one more to know whether there are others: the
// next moves that way need no read.
std::vector<Record> RecordWindow::ReadBeyond(Side side, std::size_t n) {
  Edge& edge = EdgeAt(side);
  std::vector<Record> got;
  got.reserve(n);
  const std::size_t taken = std::min(n, edge.held.size());
  // Read before taking, so that a failed read changes nothing; also past an end known as
  // None, unless known ends are trusted: a record may have been added there since.
  if (taken < n && (edge.more != false || !storage_.TrustsKnownEnds())) {
    const Record& from = edge.held.empty() ? (side == Side::Start ? stored_.front() : stored_.back()) : edge.held.back();
    const std::size_t asked = n - taken + HeldLimit() + 1;
    std::vector<Record> read = Fetch(side, from, asked);
    const bool short_ = read.size() < asked;
    for (Record& r : read) edge.held.push_back(std::move(r));
    edge.more = short_ ? std::optional<bool>(false) : std::nullopt;
  }
  while (got.size() < n && !edge.held.empty()) {
    got.push_back(std::move(edge.held.front()));
    edge.held.pop_front();
  }
  TrimFar(side);  // once the records asked for are taken: it may cut what is held
  TrimHeld(edge);
  return got;
}

void RecordWindow::TrimHeld(Edge& edge) {
  if (edge.held.size() <= HeldLimit()) return;
  edge.held.resize(HeldLimit());
  edge.more = true;
}

const Record& RecordWindow::Farthest(Side side) const {
  const Edge& edge = edges_[Index(side)];
  if (!edge.held.empty()) return edge.held.back();
  return side == Side::Start ? stored_.front() : stored_.back();
}

// ---- far blocks ----

RecordStorage::Ends RecordWindow::ReadWithEnds(bool first, bool last, const std::function<void()>& read) {
  if (!storage_.TrustsKnownEnds()) {  // a move to an end reads it anyway
    read();
    return {};
  }
  RecordStorage::Ends ends = storage_.WithEnds(first, last, FarLimit(), read);
  for (const auto* along : {&ends.first, &ends.last})
    if (*along) fetched_ += (*along)->size();
  return ends;
}

void RecordWindow::AdoptFar(Side side, std::optional<std::vector<Record>> far) {
  if (!far) return;
  EdgeAt(side).far = std::move(*far);
  TrimFar(side);
}

// Where the far block meets what the window holds (the storage is short, or the window
// came near that end), the two adjoin: the rest of the block is held, the end known, and
// what the held limit leaves over is the far block again.
void RecordWindow::TrimFar(Side side) {
  Edge& edge = EdgeAt(side);
  if (edge.far.empty()) return;
  std::vector<Record> far = std::move(edge.far);
  edge.far.clear();
  if (edge.more == false || stored_.empty()) return;
  const auto held = [this](const Record& r) { return Holds(r); };
  const auto met = side == Side::End ? std::find_if(far.rbegin(), far.rend(), held).base()  // just after the last one held
                                     : std::find_if(far.begin(), far.end(), held);
  if (met != (side == Side::End ? far.begin() : far.end())) {
    const Record& meeting = side == Side::End ? *(met - 1) : *met;
    if (meeting.id != Farthest(side).id) return;  // not as the window holds them: another writer's doing
    if (side == Side::End) {
      for (auto it = met; it != far.end(); ++it) edge.held.push_back(std::move(*it));
    } else {
      for (auto it = met; it != far.begin();) edge.held.push_back(std::move(*--it));
    }
    edge.more = false;
    if (edge.held.size() <= HeldLimit()) return;
    far.assign(std::make_move_iterator(edge.held.begin() + static_cast<std::ptrdiff_t>(HeldLimit())),
               std::make_move_iterator(edge.held.end()));  // the nearest first
    if (side == Side::Start) std::reverse(far.begin(), far.end());
    edge.held.resize(HeldLimit());
    edge.more = true;
  }
  if (far.size() > FarLimit()) {  // the farthest ones are kept
    const auto extra = static_cast<std::ptrdiff_t>(far.size() - FarLimit());
    if (side == Side::End) far.erase(far.begin(), far.begin() + extra);
    else far.erase(far.end() - extra, far.end());
  }
  if (far.size() > capacity_) edge.far = std::move(far);  // a window taken from it knows there are more
}

bool RecordWindow::Holds(const Record& record) const {
  auto same = [&record](const Record& r) { return r.id == record.id; };
  return std::any_of(stored_.begin(), stored_.end(), same) ||
         std::any_of(edges_[0].held.begin(), edges_[0].held.end(), same) ||
         std::any_of(edges_[1].held.begin(), edges_[1].held.end(), same);
}

std::vector<Record> RecordWindow::Sequence() const {
  std::vector<Record> sequence(edges_[0].held.rbegin(), edges_[0].held.rend());
  sequence.insert(sequence.end(), stored_.begin(), stored_.end());
  sequence.insert(sequence.end(), edges_[1].held.begin(), edges_[1].held.end());
  return sequence;
}

// As ReadEnd would read that end now (known ends are trusted), from the far block; the
// records before it are not known (unless held from it).
void RecordWindow::JumpToFar(Side side) {
  std::vector<Record> far = std::move(EdgeAt(side).far);
  const Side other = Opposite(side);
  std::vector<Record> back = EdgeAt(other).more == false ? Sequence() : std::move(EdgeAt(other).far);
  const std::size_t shown = std::min(capacity_, far.size());
  const auto split = static_cast<std::ptrdiff_t>(side == Side::End ? far.size() - shown : shown);
  std::deque<Record> held;  // the nearest first
  if (side == Side::End) {
    for (auto it = far.begin() + split; it != far.begin();) held.push_back(std::move(*--it));
    far.erase(far.begin(), far.begin() + split);
  } else {
    for (auto it = far.begin() + split; it != far.end(); ++it) held.push_back(std::move(*it));
    far.erase(far.begin() + split, far.end());
  }
  SetStored(std::move(far), side == Side::End ? static_cast<int>(shown) - 1 : 0);
  EdgeAt(side).more = false;
  Edge& opposite = EdgeAt(other);
  opposite.held = std::move(held);
  TrimHeld(opposite);
  rank_ = Rank{0, side == Side::End, std::nullopt};
  AdoptFar(other, std::move(back));
}

std::optional<RecordWindow::FarWanted> RecordWindow::WantsFar() {
  if (stored_.empty() || newRow_) return std::nullopt;
  for (const Side side : {Side::End, Side::Start}) {
    const Edge& edge = edges_[Index(side)];
    if (edge.far.empty() && edge.more != false && storage_.TrustsKnownEnds()) return FarWanted{side, FarLimit()};
  }
  return std::nullopt;
}

void RecordWindow::TakeFar(const FarWanted& asked, std::vector<Record> records) {
  const std::optional<FarWanted> wanted = WantsFar();
  if (!wanted || wanted->side != asked.side || wanted->n != asked.n) return;
  fetched_ += records.size();
  AdoptFar(asked.side, std::move(records));
  Check("TakeFar");
}

// ---- reading ahead ----

std::optional<RecordWindow::Ahead> RecordWindow::WantsAhead() const {
  if (!aheadSide_ || stored_.empty()) return std::nullopt;
  const Edge& edge = edges_[Index(*aheadSide_)];
  if (edge.held.size() >= capacity_ || edge.more == false) return std::nullopt;
  return Ahead{*aheadSide_, Farthest(*aheadSide_), HeldLimit() - edge.held.size() + 1};
}

void RecordWindow::TakeAhead(const Ahead& asked, std::vector<Record> records) {
  const std::optional<Ahead> wanted = WantsAhead();
  if (!wanted || wanted->side != asked.side || !(wanted->from == asked.from)) return;
  Counted({});
  fetched_ += records.size();
  Edge& edge = EdgeAt(asked.side);
  if (asked.side == Side::Start) std::reverse(records.begin(), records.end());
  const bool short_ = records.size() < asked.n;
  for (Record& r : records) edge.held.push_back(std::move(r));
  edge.more = short_ ? std::optional<bool>(false) : std::nullopt;
  TrimHeld(edge);
  TrimFar(asked.side);
  Check("TakeAhead");
}

// ---- moving ----

RecordWindow::Moved RecordWindow::MoveBy(int distance) {
  if (distance == 0 || current_ < 0) return {};
  const Side side = distance > 0 ? Side::End : Side::Start;
  const long long asked = distance > 0 ? distance : -static_cast<long long>(distance);
  if (asked > kWalkLimit)
    if (std::optional<Place> from = Where()) return JumpBy(distance, *from);
  long long moved = StepWithin(side, asked);
  int shift = 0;
  // What was read stands, also when a read fails part of the way: the views and the
  // kept rank follow the current row to where the reads brought it.
  auto settle = [&] {
    if (moved != 0) FitViews(shift);
    const int signedMoved = static_cast<int>(side == Side::End ? moved : -moved);
    if (rank_) rank_->value += rank_->fromEnd ? -signedMoved : signedMoved;
    if (rank_ && rank_->value < 0) rank_.reset();  // records were added beyond the end it counts from
    Check("MoveBy");
    return Moved{signedMoved, shift};
  };
  try {
    WalkBeyond(side, asked, moved, shift);
  } catch (...) {
    settle();
    throw;
  }
  return settle();
}

// Reads past the window's end in pieces, keeping only the window, until `moved` reaches
// `asked` or the records run out.
void RecordWindow::WalkBeyond(Side side, long long asked, long long& moved, int& shift) {
  const long long piece = std::max<long long>(static_cast<long long>(capacity_), 64);
  while (moved < asked) {
    const std::size_t want = static_cast<std::size_t>(std::min(asked - moved, piece));
    std::vector<Record> got = ReadBeyond(side, want);
    const std::size_t count = got.size();
    if (count == 0) return;
    moved += static_cast<long long>(count);
    aheadSide_ = side;
    PushAt(side, std::move(got));
    if (side == Side::Start) shift -= static_cast<int>(count);
    shift += TrimToCapacity(side);
    if (count < want) return;
  }
}

int RecordWindow::StepWithin(Side side, long long distance) {
  const int room = side == Side::End ? RowCount() - 1 - current_ : current_;
  const int step = static_cast<int>(std::min<long long>(distance, room));
  current_ += side == Side::End ? step : -step;
  return step;
}

// The records come nearest first; the farthest of them becomes current.
void RecordWindow::PushAt(Side side, std::vector<Record> records) {
  for (Record& record : records) {
    if (side == Side::End) stored_.push_back(std::move(record));
    else stored_.push_front(std::move(record));
  }
  current_ = side == Side::End ? static_cast<int>(stored_.size()) - 1 : 0;
}

// Drops the records beyond the capacity at the end opposite `keepSide`.
int RecordWindow::TrimToCapacity(Side keepSide) {
  if (stored_.size() <= capacity_) return 0;
  const std::size_t drop = stored_.size() - capacity_;
  DropAt(Opposite(keepSide), drop);
  if (keepSide == Side::Start) return 0;
  current_ -= static_cast<int>(drop);
  return static_cast<int>(drop);
}

// The records dropped are held beyond that end, the nearest first, before those held there.
void RecordWindow::DropAt(Side side, std::size_t count) {
  if (count == 0) return;
  Edge& edge = EdgeAt(side);
  if (side == Side::Start) {
    for (std::size_t i = 0; i < count; ++i) edge.held.push_front(std::move(stored_[i]));
    stored_.erase(stored_.begin(), stored_.begin() + static_cast<std::ptrdiff_t>(count));
  } else {
    for (std::size_t i = stored_.size(); i-- > stored_.size() - count;) edge.held.push_front(std::move(stored_[i]));
    stored_.erase(stored_.end() - static_cast<std::ptrdiff_t>(count), stored_.end());
  }
  TrimHeld(edge);
}

// ---- places ----

std::optional<RecordWindow::Place> RecordWindow::Where() {
  const Record* current = CurrentStored();
  if (!current) return std::nullopt;
  // The window holds every record, stored or beyond its ends: its own count, no read.
  if (edges_[0].more == false && edges_[1].more == false) {
    storage_.PlacesWanted();
    const auto before = static_cast<std::int64_t>(edges_[0].held.size());
    return Place{before + current_, before + static_cast<std::int64_t>(stored_.size() + edges_[1].held.size()), true};
  }
  const std::optional<std::int64_t> count = storage_.Count();
  if (!count || *count <= 0) return std::nullopt;
  if (rank_ && rank_->count && *rank_->count != *count) rank_.reset();  // records came or went: where is unknown
  if (!rank_) rank_ = RankAtAnEnd();
  if (!rank_) {
    const std::optional<std::int64_t> rank = storage_.RankOf(*current);
    if (!rank) return std::nullopt;
    rank_ = Rank{std::max<std::int64_t>(*rank, 0), false, std::nullopt};
  }
  rank_->count = *count;
  const std::int64_t rank = rank_->fromEnd ? *count - 1 - rank_->value : rank_->value;
  return Place{std::clamp<std::int64_t>(rank, 0, *count - 1), *count};
}

std::optional<RecordWindow::Rank> RecordWindow::RankAtAnEnd() const {
  if (current_ == 0 && edges_[Index(Side::Start)].None()) return Rank{0, false, std::nullopt};
  if (current_ == static_cast<int>(stored_.size()) - 1 && edges_[Index(Side::End)].None()) return Rank{0, true, std::nullopt};
  return std::nullopt;
}

bool RecordWindow::JumpTo(std::int64_t rank) {
  const std::optional<std::int64_t> count = storage_.Count();
  if (!count) return false;
  const std::int64_t target = std::clamp<std::int64_t>(rank, 0, std::max<std::int64_t>(*count - 1, 0));
  std::optional<Record> record;
  if (target > 0 && target < *count - 1) {
    ++reads_;
    record = storage_.AtRank(target);
  }
  if (record) {
    FillAround(*record, true, std::max(current_, 0));
    rank_ = Rank{target, false, *count};
  } else {
    ReadEnd(target == 0 ? Side::Start : Side::End);  // an end, or past the end the count knew
  }
  Check("JumpTo");
  return true;
}

RecordWindow::Moved RecordWindow::JumpBy(long long distance, const Place& from) {
  const long long target = std::clamp<long long>(from.rank + distance, 0, from.count - 1);
  JumpTo(target);
  const std::optional<Place> to = Where();
  return Moved{static_cast<int>((to ? to->rank : target) - from.rank), 0, true};
}

// ---- the pending new record ----

void RecordWindow::AddNewRow(bool append) {
  if (append) {
    GoToEnd(Side::End);
    current_ = static_cast<int>(stored_.size());
  } else {
    current_ = std::max(current_, 0);
  }
  newRow_ = true;
  FitViews(0);
  Check("AddNewRow");
}

void RecordWindow::DropNewRow() {
  if (!newRow_) return;
  newRow_ = false;
  current_ = std::min(current_, RowCount() - 1);
  FitViews(0);
  Check("DropNewRow");
}

const Record* RecordWindow::StoredAt(int row) const {
  if (row < 0 || row >= RowCount() || (newRow_ && row == current_)) return nullptr;
  return &stored_[static_cast<std::size_t>(newRow_ && row > current_ ? row - 1 : row)];
}

// ---- checks ----

// What can be told without the storage; that the stored records are consecutive (W1)
// and that a kept rank is true (W6) are the storage's to tell, and the window's own
// tests check them against theirs.
void RecordWindow::Check(const char* operation) const {
  if (!checks) return;
  auto fail = [operation](const char* invariant) {
    std::fprintf(stderr, "RecordWindow: %s broken after %s\n", invariant, operation);
    std::abort();
  };
  auto isStored = [this](const Record& record) {
    return std::find(stored_.begin(), stored_.end(), record) != stored_.end();
  };
  if (stored_.size() > capacity_) fail("W1 (at most Capacity() stored records)");
  for (auto it = stored_.begin(); it != stored_.end(); ++it)
    if (std::find(std::next(it), stored_.end(), *it) != stored_.end()) fail("W1 (a record stored twice)");
  if (current_ < -1 || (current_ == -1) != (RowCount() == 0) || current_ >= RowCount()) fail("W2 (the current row)");
  for (const Edge& edge : edges_) {
    if (edge.held.size() > HeldLimit()) fail("W3 (more records held beyond an end than twice the capacity)");
    for (const Record& held : edge.held)
      if (isStored(held)) fail("W3 (a stored record held beyond an end)");
    if (edge.far.empty()) continue;
    if (edge.more == false) fail("W3 (a far block beyond an end known as None)");
    if (edge.far.size() <= capacity_ || edge.far.size() > FarLimit()) fail("W3 (a far block's size)");
    for (const Record& far : edge.far)
      if (Holds(far)) fail("W3 (a far block's record stored or held)");
  }
  std::size_t capacity = 1;
  for (const View& view : views_) {
    capacity = std::max(capacity, static_cast<std::size_t>(view.rows));
    if (view.first < 0 || view.first > std::max(0, RowCount() - view.rows)) fail("W4 (a view's first row)");
    if (current_ >= 0 && (current_ < view.first || current_ >= view.first + view.rows))
      fail("W4 (the current row outside a view)");
  }
  if (capacity != capacity_) fail("W5 (the capacity)");
  if (rank_ && rank_->value < 0) fail("W6 (a negative rank)");
}

}  // namespace data
