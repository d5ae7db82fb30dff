// TDataSet's window of records: reading it, moving in it, and what the links see of it.
#include <algorithm>

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSetImpl.h"
#include "data/DataSource.h"

namespace data {

using engine::Record;

// ---- the window ----

std::size_t TDataSet::WindowCapacity() const {
  int largest = 1;
  for (TDataSource* source : state_->sources)
    for (TDataLink* link : source->links_) largest = std::max(largest, link->BufferCount());
  return static_cast<std::size_t>(largest);
}

int TDataSet::WindowSize() const { return state_->Size(); }
std::uint64_t TDataSet::FetchedRecords() const { return state_->fetched; }
std::uint64_t TDataSet::Reads() const { return state_->reads; }

std::vector<Record> TDataSet::Counted(std::vector<Record> records) const {
  ++state_->reads;
  state_->fetched += records.size();
  return records;
}

std::optional<Record> TDataSet::Refound(const Record& record) {
  ++state_->reads;
  return DoRefind(record);
}

const Record* TDataSet::StoredAt(int row) const {
  const Impl& s = *state_;
  if (row == s.cur && s.state == TDataSetState::dsInsert) return nullptr;
  if (row == s.cur && s.state == TDataSetState::dsEdit) return &s.original;
  return &s.buf[row];
}

// Only an edge no read has told of yet costs a read here; the record it finds is kept
// for the next move that way.
bool TDataSet::MoreBeforeWindow() const {
  Impl& s = *state_;
  if (!s.moreBefore) {
    s.moreBefore = false;
    for (int row = 0; row < s.Size(); ++row)
      if (const Record* first = StoredAt(row)) {
        std::vector<Record> got = Counted(const_cast<TDataSet*>(this)->DoBefore(*first, 1));
        s.moreBefore = !got.empty();
        if (!got.empty()) s.behind = std::move(got.front());
        break;
      }
  }
  return *s.moreBefore;
}

bool TDataSet::MoreAfterWindow() const {
  Impl& s = *state_;
  if (!s.moreAfter) {
    s.moreAfter = false;
    for (int row = s.Size() - 1; row >= 0; --row)
      if (const Record* last = StoredAt(row)) {
        std::vector<Record> got = Counted(const_cast<TDataSet*>(this)->DoAfter(*last, 1));
        s.moreAfter = !got.empty();
        if (!got.empty()) s.ahead = std::move(got.front());
        break;
      }
  }
  return *s.moreAfter;
}

void TDataSet::SetWindow(std::vector<Record> records, int current) {
  Impl& s = *state_;
  s.buf = std::move(records);
  s.cur = s.buf.empty() ? -1 : std::clamp(current, 0, s.Size() - 1);
  s.EdgesUnknown();
  AdjustLinks(std::nullopt);
}

// A read that returns fewer records than asked has met the end it read towards.
void TDataSet::ReadFirstWindow() {
  Impl& s = *state_;
  std::vector<Record> first = Counted(DoFirst(s.capacity));
  const bool all = first.size() < s.capacity;
  SetWindow(std::move(first), 0);
  s.moreBefore = false;
  if (all) s.moreAfter = false;
}

void TDataSet::ReadLastWindow() {
  Impl& s = *state_;
  std::vector<Record> last = Counted(DoLast(s.capacity));
  const bool all = last.size() < s.capacity;
  const int current = static_cast<int>(last.size()) - 1;
  SetWindow(std::move(last), current);
  s.moreAfter = false;
  if (all) s.moreBefore = false;
}

// Up to n records right after the window's last record, the look-ahead first. One
// more than asked is read and kept as the next look-ahead, so that the end is known
// afterwards without another read. A move past an end known already still reads: a
// record may have been added there since. The window holds stored records only.
std::vector<Record> TDataSet::ReadPastEnd(std::size_t n) {
  Impl& s = *state_;
  std::optional<Record> held = std::move(s.ahead);
  s.ahead.reset();
  const std::size_t ask = n - (held ? 1 : 0) + 1;
  std::vector<Record> read = Counted(DoAfter(held ? *held : s.buf.back(), ask));
  std::vector<Record> got;
  got.reserve(read.size() + 1);
  if (held) got.push_back(std::move(*held));
  got.insert(got.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  s.moreAfter = got.size() > n;
  if (got.size() > n) {
    s.ahead = std::move(got.back());
    got.pop_back();
  }
  return got;
}

// The same before the window's first record; the records come in order, nearest last.
std::vector<Record> TDataSet::ReadPastStart(std::size_t n) {
  Impl& s = *state_;
  std::optional<Record> held = std::move(s.behind);
  s.behind.reset();
  const std::size_t ask = n - (held ? 1 : 0) + 1;
  std::vector<Record> got = Counted(DoBefore(held ? *held : s.buf.front(), ask));
  if (held) got.push_back(std::move(*held));
  s.moreBefore = got.size() > n;
  if (got.size() > n) {
    s.behind = std::move(got.front());
    got.erase(got.begin());
  }
  return got;
}

// Reads the window with `anchor` (or, when it is gone, its nearest neighbour, the
// next one first) as current record at about `row`, then fills it up from before.
void TDataSet::FillAround(const Record& anchor, bool includeAnchor, int row) {
  Impl& s = *state_;
  const std::size_t capacity = s.capacity;
  const std::size_t wantBefore = std::min<std::size_t>(std::max(row, 0), capacity - 1);
  std::vector<Record> before = wantBefore ? Counted(DoBefore(anchor, wantBefore)) : std::vector<Record>{};
  bool atStart = before.size() < wantBefore;
  const std::size_t wantAfter = capacity - 1 - before.size() + (includeAnchor ? 0 : 1);
  std::vector<Record> after = Counted(DoAfter(anchor, wantAfter));
  const bool atEnd = after.size() < wantAfter;
  if (!includeAnchor && after.empty() && wantBefore == 0) {
    before = Counted(DoBefore(anchor, capacity));
    atStart = before.size() < capacity;
  }
  std::vector<Record> window = before;
  int current = static_cast<int>(before.size());
  if (includeAnchor) window.push_back(anchor);
  else if (after.empty()) current -= 1;
  window.insert(window.end(), after.begin(), after.end());
  if (!window.empty() && window.size() < capacity && !atStart) {
    const std::size_t wantMore = capacity - window.size();
    std::vector<Record> more = Counted(DoBefore(window.front(), wantMore));
    atStart = more.size() < wantMore;
    window.insert(window.begin(), more.begin(), more.end());
    current += static_cast<int>(more.size());
  }
  SetWindow(std::move(window), current);
  if (atStart) s.moreBefore = false;
  if (atEnd) s.moreAfter = false;
}

void TDataSet::AdjustLinks(std::optional<int> shift) {
  const Impl& s = *state_;
  for (TDataSource* source : s.sources)
    for (TDataLink* link : source->links_) {
      int first = shift ? link->firstRecord_ - *shift : 0;
      const int active = std::max(s.cur, 0);
      const int count = link->BufferCount();
      if (active < first) first = active;
      if (active >= first + count) first = active - count + 1;
      first = std::max(0, std::min(first, s.Size() - count));
      link->firstRecord_ = first;
    }
}

void TDataSet::WindowCapacityChanged() {
  Impl& s = *state_;
  const std::size_t capacity = WindowCapacity();
  if (capacity == s.capacity) {
    AdjustLinks(0);
    return;
  }
  const bool shrinks = capacity < s.capacity;
  s.capacity = capacity;
  if (s.cur < 0) {
    AdjustLinks(0);
    return;
  }
  if (shrinks) {  // no read: the window keeps the rows nearest the current one
    const int keep = static_cast<int>(capacity) + (s.state == TDataSetState::dsInsert ? 1 : 0);
    const int drop = std::max(s.Size() - keep, 0);
    const int front = std::min(drop, std::max(s.cur - keep + 1, 0));
    const int back = drop - front;
    // The rows dropped lie beyond the new edges; the current one is never among them.
    if (front > 0) s.behind = std::move(s.buf[front - 1]), s.moreBefore = true;
    if (back > 0) s.ahead = std::move(s.buf[s.Size() - back]), s.moreAfter = true;
    s.buf.erase(s.buf.begin(), s.buf.begin() + front);
    s.buf.resize(s.buf.size() - back);
    s.cur -= front;
    AdjustLinks(std::nullopt);
    NotifyChanged();
    return;
  }
  // A pending record keeps its values: the window is read around it and it goes back in.
  const int row = s.cur;
  if (s.state == TDataSetState::dsEdit) {
    Record pending = std::move(s.buf[row]);
    FillAround(s.original, true, row);
    if (s.cur >= 0) s.buf[s.cur] = std::move(pending);
  } else if (s.state == TDataSetState::dsInsert) {
    Record pending = std::move(s.buf[row]);
    const bool hasNext = row + 1 < s.Size();
    if (hasNext || row > 0) {
      const Record neighbour = s.buf[hasNext ? row + 1 : row - 1];
      FillAround(neighbour, true, hasNext ? row : row - 1);
      s.buf.insert(s.buf.begin() + (hasNext ? s.cur : s.cur + 1), std::move(pending));
      if (!hasNext) ++s.cur;
    } else {
      s.buf = {std::move(pending)};
      s.cur = 0;
      s.EdgesUnknown();
    }
    AdjustLinks(std::nullopt);
  } else {
    FillAround(s.buf[row], true, row);
  }
  NotifyChanged();
}

void TDataSet::Reload() {
  ReadFirstWindow();
  NotifyChanged();
}

void TDataSet::Refresh() {
  Impl& s = *state_;
  if (s.cur < 0) {
    Reload();
    return;
  }
  const Record current = *StoredAt(s.cur);
  if (std::optional<Record> found = Refound(current)) FillAround(*found, true, s.cur);
  else FillAround(current, false, s.cur);
  NotifyChanged();
}

int TDataSet::CurrentRow() const { return state_->cur; }
std::optional<std::int64_t> TDataSet::CurrentRowid() const {
  const Impl& s = *state_;
  if (s.cur < 0 || s.state == TDataSetState::dsInsert) return std::nullopt;
  return s.buf[s.cur].rowid;
}
const engine::Values& TDataSet::RowAt(int row) const { return state_->buf.at(row).values; }

// ---- navigation ----

bool TDataSet::IsEmpty() const { return state_->buf.empty(); }

bool TDataSet::Bof() const {
  const Impl& s = *state_;
  return s.cur <= 0 && (s.cur < 0 || !MoreBeforeWindow());
}

bool TDataSet::Eof() const {
  const Impl& s = *state_;
  return s.cur < 0 || (s.cur == s.Size() - 1 && !MoreAfterWindow());
}

int TDataSet::RecordCount() const {
  const Impl& s = *state_;
  if (!Active()) return 0;
  if (MoreBeforeWindow() || MoreAfterWindow()) return -1;
  return s.Size() - (s.state == TDataSetState::dsInsert ? 1 : 0);
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  Reload();
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  ReadLastWindow();
  NotifyChanged();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
  CheckActive();
  Impl& s = *state_;
  // Leaving an untouched new record drops it, and the drop lands on its neighbour: the
  // last record for an appended one, the record it was inserted before otherwise. That
  // landing is the move's first step when it goes the neighbour's way and there is a
  // neighbour to land on (dropping the only record leaves nothing current).
  int landed = 0;
  if (distance != 0 && s.state == TDataSetState::dsInsert && !s.modified) {
    const bool appended = Eof();
    CheckBrowseMode();
    if (s.state == TDataSetState::dsBrowse && s.cur >= 0 && (appended ? distance < 0 : distance > 0)) {
      landed = distance < 0 ? -1 : 1;
      distance -= landed;
      if (distance == 0) return landed;
    }
  } else {
    CheckBrowseMode();
  }
  if (distance == 0 || s.cur < 0) return landed;
  const int capacity = static_cast<int>(s.capacity);
  // Long jumps are read in pieces, keeping only the window, so memory stays flat.
  const int piece = std::max(capacity, 64);
  int moved = 0, shift = 0;
  if (distance > 0) {
    const int inWindow = std::min(distance, s.Size() - 1 - s.cur);
    s.cur += inWindow, moved = inWindow;
    while (moved < distance) {
      const int want = std::min(distance - moved, piece);
      std::vector<Record> got = ReadPastEnd(static_cast<std::size_t>(want));
      if (got.empty()) break;
      moved += static_cast<int>(got.size());
      s.buf.insert(s.buf.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
      s.cur = s.Size() - 1;
      if (s.Size() > capacity) {
        const int drop = s.Size() - capacity;
        s.behind = std::move(s.buf[drop - 1]), s.moreBefore = true;
        s.buf.erase(s.buf.begin(), s.buf.begin() + drop);
        s.cur -= drop, shift += drop;
      }
      if (static_cast<int>(got.size()) < want) break;
    }
  } else {
    const int inWindow = std::min(-distance, s.cur);
    s.cur -= inWindow, moved = -inWindow;
    while (moved > distance) {
      const int want = std::min(moved - distance, piece);
      std::vector<Record> got = ReadPastStart(static_cast<std::size_t>(want));
      if (got.empty()) break;
      moved -= static_cast<int>(got.size());
      s.buf.insert(s.buf.begin(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
      s.cur = 0, shift -= static_cast<int>(got.size());
      if (s.Size() > capacity) {
        s.ahead = std::move(s.buf[capacity]), s.moreAfter = true;
        s.buf.resize(capacity);
      }
      if (static_cast<int>(got.size()) < want) break;
    }
  }
  if (moved != 0) {
    AdjustLinks(shift);
    NotifyScrolled(shift);
  }
  return moved + landed;
}

}  // namespace data
