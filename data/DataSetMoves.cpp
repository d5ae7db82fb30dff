// TDataSet's moves and what it tells of its window: the window itself is RecordWindow's.
#include <algorithm>

#include "data/DataSet.h"
#include "data/DataSetImpl.h"

namespace data {

using Side = RecordWindow::Side;

RecordWindow& TDataSet::Window() { return state_->window; }

int TDataSet::WindowSize() const { return state_->window.RowCount(); }
std::uint64_t TDataSet::FetchedRecords() const { return state_->window.Fetched(); }
std::uint64_t TDataSet::Reads() const { return state_->window.Reads(); }

int TDataSet::CurrentRow() const { return state_->window.Current(); }

const engine::Record* TDataSet::CurrentRecord() const {
  const Impl& s = *state_;
  return s.state == TDataSetState::dsInsert ? nullptr : s.window.CurrentStored();
}

std::optional<engine::RowId> TDataSet::CurrentRowId() const {
  const engine::Record* stored = CurrentRecord();
  return stored ? std::optional(stored->id) : std::nullopt;
}

const engine::Values& TDataSet::RowAt(int row) const {
  static const engine::Values none;
  const Impl& s = *state_;
  if (row == s.window.Current() && s.Editing()) return s.pending;
  const engine::Record* stored = s.window.StoredAt(row);
  return stored ? stored->values : none;
}

bool TDataSet::IsEmpty() const { return state_->window.RowCount() == 0; }

bool TDataSet::Bof() {
  RecordWindow& window = state_->window;
  return window.Current() <= 0 && (window.Current() < 0 || !window.More(Side::Start));
}

bool TDataSet::Eof() {
  RecordWindow& window = state_->window;
  return window.Current() < 0 || (window.Current() == window.RowCount() - 1 && !window.More(Side::End));
}

int TDataSet::RecordCount() {
  RecordWindow& window = state_->window;
  if (!Active()) return 0;
  if (window.More(Side::Start) || window.More(Side::End)) return -1;
  return static_cast<int>(window.StoredCount());
}

namespace {

// A failed read runs `undo`, then its error goes on (an error of undo's own is dropped:
// the caller hears why the read failed).
template <class Read>
void ReadOrUndo(Read read, const std::function<void()>& undo) {
  try {
    read();
  } catch (...) {
    if (undo) {
      try {
        undo();
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace

void TDataSet::Reload(const std::function<void()>& undo) {
  ReadOrUndo([this] { state_->window.ReadFirst(); }, undo);
  state_->unread = false;
  NotifyChanged();
}

void TDataSet::Refresh(const std::function<void()>& undo) {
  ReadOrUndo([this] { state_->window.Reread(); }, undo);
  state_->unread = false;
  NotifyChanged();
}

void TDataSet::ReloadOrShowNothing() {
  Reload([this] {
    state_->window.Clear();
    state_->unread = true;
    NotifyChanged();
  });
}

bool TDataSet::Unread() const { return state_->unread; }

void TDataSet::First() { GoToEnd(false); }
void TDataSet::Last() { GoToEnd(true); }

// Read anew from that end, or, where the window holds the records up to it and known
// ends are trusted, a walk there.
void TDataSet::GoToEnd(bool last) {
  CheckActive();
  CheckBrowseMode();
  const RecordWindow::Moved moved = state_->window.GoToEnd(last ? Side::End : Side::Start);
  if (moved.jumped) {
    state_->unread = false;  // read from that end
    NotifyChanged();
  } else if (moved.distance != 0) {
    NotifyScrolled();
  }
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
  CheckActive();
  Impl& s = *state_;
  int landed = 0;
  if (distance != 0 && s.state == TDataSetState::dsInsert && !s.modified) landed = DropUntouchedNewRecord(distance);
  else CheckBrowseMode();
  distance -= landed;
  if (distance == 0 || s.window.Current() < 0) return landed;
  RecordWindow::Moved moved;
  try {
    moved = s.window.MoveBy(distance);
  } catch (...) {
    NotifyChanged();  // a read failed part of the way: the links show where the reads before it got to
    throw;
  }
  if (moved.jumped) NotifyChanged();
  else if (moved.distance != 0) NotifyScrolled();
  return moved.distance + landed;
}

std::optional<TDataSet::Place> TDataSet::CurrentPlace() {
  if (!Active()) return std::nullopt;
  const std::optional<RecordWindow::Place> place = state_->window.Where();
  if (!place) return std::nullopt;
  return Place{place->rank, place->count, place->exact || DoPlacesExact()};
}

bool TDataSet::MoveToRank(std::int64_t rank) {
  CheckActive();
  CheckBrowseMode();
  if (state_->window.Current() < 0 || !state_->window.JumpTo(rank)) return false;
  NotifyChanged();
  return true;
}

void TDataSet::GoToRecord(const engine::Record& record) {
  RecordWindow& window = state_->window;
  window.ReadAround(record, true, std::max(window.Current(), 0));
  state_->unread = false;
  NotifyChanged();
}

// Leaving an untouched new record drops it, and the drop lands on its neighbour: the
// last record for an appended one, the record it was inserted before otherwise. That
// landing is the move's first step when it goes the neighbour's way and there is a
// neighbour to land on (dropping the only record leaves nothing current).
int TDataSet::DropUntouchedNewRecord(int distance) {
  const bool appended = Eof();
  CheckBrowseMode();
  const bool landsOnNeighbour = state_->state == TDataSetState::dsBrowse && state_->window.Current() >= 0 &&
                                (appended ? distance < 0 : distance > 0);
  if (!landsOnNeighbour) return 0;
  return distance < 0 ? -1 : 1;
}

TDataSet::TBookmark TDataSet::GetBookmark() const {
  const engine::Record* stored = CurrentRecord();
  return stored ? std::make_shared<const engine::Record>(*stored) : nullptr;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  if (!bookmark) return;
  RecordWindow& window = state_->window;
  std::optional<engine::Record> stored = DoRefind(*bookmark);
  window.ReadAround(stored ? *stored : *bookmark, stored.has_value(), std::max(window.Current(), 0));
  state_->unread = false;
  NotifyChanged();
}

}  // namespace data
