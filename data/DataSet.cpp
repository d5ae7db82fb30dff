#include "data/DataSet.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "data/DataLink.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Messages.h"

namespace data {

using engine::Record;

// The window: buf holds consecutive records of the data set in its order, at most
// `capacity` stored ones plus, in insert state, the pending new record at `cur`. In
// edit state buf[cur] holds the edited values and `original` the record as read.
struct TDataSet::Impl {
  TDataSetState state = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<TDataSource*> sources;
  std::vector<Record> buf;
  int cur = -1;  // -1: the window is empty
  Record original;
  bool modified = false;
  std::size_t capacity = 1;
  bool updating = false;
  mutable std::optional<bool> moreBefore;  // records before the window's first stored record
  mutable std::optional<bool> moreAfter;   // records after its last stored record
  mutable std::uint64_t fetched = 0;

  bool Editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
  int Size() const { return static_cast<int>(buf.size()); }
  void EdgesUnknown() { moreBefore.reset(), moreAfter.reset(); }
};

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), state_(std::make_unique<Impl>()) {}

TDataSet::~TDataSet() {
  try {
    SetActive(false);
  } catch (...) {
  }
  for (TDataSource* source : std::vector<TDataSource*>(state_->sources)) {
    source->dataSet_ = nullptr;
    for (TDataLink* link : std::vector<TDataLink*>(source->links_)) {
      try {
        link->ActiveChanged();
      } catch (...) {
      }
    }
  }
}

// ---- the empty storage of the base class ----

std::vector<Record> TDataSet::DoFirst(std::size_t) { return {}; }
std::vector<Record> TDataSet::DoLast(std::size_t) { return {}; }
std::vector<Record> TDataSet::DoAfter(const Record&, std::size_t) { return {}; }
std::vector<Record> TDataSet::DoBefore(const Record&, std::size_t) { return {}; }
std::optional<Record> TDataSet::DoRefind(const Record&) { return std::nullopt; }
Record TDataSet::DoInsert(const engine::Values&) { throw EDatabaseError(this, msg::ReadOnlyDataSet()); }
Record TDataSet::DoUpdate(const Record&, const engine::Values&) {
  throw EDatabaseError(this, msg::ReadOnlyDataSet());
}
void TDataSet::DoDelete(const Record&) { throw EDatabaseError(this, msg::ReadOnlyDataSet()); }

// ---- state ----

bool TDataSet::Active() const { return state_->state != TDataSetState::dsInactive; }
TDataSetState TDataSet::State() const { return state_->state; }
bool TDataSet::Modified() const { return state_->modified; }
bool TDataSet::CanModify() const { return Active() && DoCanModify(); }

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(this, msg::ClosedDataSet());
}
void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(this, msg::OpenDataSet());
}
void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError(this, msg::ReadOnlyDataSet());
}

void TDataSet::SetActive(bool active) {
  Impl& s = *state_;
  if (active == Active()) return;
  if (active) {
    try {
      s.capacity = WindowCapacity();
      s.fetched = 0;
      DoOpen();
      s.state = TDataSetState::dsBrowse;
      SetWindow(Counted(DoFirst(s.capacity)), 0);
    } catch (...) {
      s.state = TDataSetState::dsInactive;
      s.buf.clear(), s.cur = -1;
      s.fields.clear();
      DoClose();
      throw;
    }
    NotifyLinks([](TDataLink& link) { link.ActiveChanged(); });
    return;
  }
  s.state = TDataSetState::dsInactive;  // a pending change is dropped
  s.buf.clear(), s.cur = -1;
  s.modified = false;
  s.EdgesUnknown();
  DoClose();
  // Links hear of the close while the fields still exist, then forget them.
  try {
    NotifyLinks([](TDataLink& link) { link.ActiveChanged(); });
  } catch (...) {
    s.fields.clear();
    throw;
  }
  s.fields.clear();
}

// ---- fields ----

void TDataSet::AddField(std::unique_ptr<TField> field) { state_->fields.push_back(std::move(field)); }
const std::vector<std::unique_ptr<TField>>& TDataSet::Fields() const { return state_->fields; }
int TDataSet::FieldCount() const { return static_cast<int>(state_->fields.size()); }

TField* TDataSet::FindField(const std::string& name) const {
  auto same = [&name](const std::string& other) {
    return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  for (const auto& field : state_->fields)
    if (same(field->FieldName())) return field.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  if (TField* field = FindField(name)) return field;
  throw EDatabaseError(this, msg::FieldNotFound(name));
}

const engine::Value* TDataSet::CurrentValue(int index) const {
  const Impl& s = *state_;
  if (s.cur < 0 || index < 0) return nullptr;
  const engine::Values& values = s.buf[s.cur].values;
  return static_cast<std::size_t>(index) < values.size() ? &values[index] : nullptr;
}

void TDataSet::SetFieldValue(int index, engine::Value value, TField* field) {
  Impl& s = *state_;
  if (!s.Editing() || s.cur < 0) throw EDatabaseError(this, msg::NotEditing());
  engine::Values& values = s.buf[s.cur].values;
  if (static_cast<std::size_t>(index) >= values.size()) values.resize(index + 1);
  values[index] = std::move(value);
  s.modified = true;
  NotifyRecordChanged(field);
}

// ---- the window ----

std::size_t TDataSet::WindowCapacity() const {
  int largest = 1;
  for (TDataSource* source : state_->sources)
    for (TDataLink* link : source->links_) largest = std::max(largest, link->BufferCount());
  return static_cast<std::size_t>(largest);
}

int TDataSet::WindowSize() const { return state_->Size(); }
std::uint64_t TDataSet::FetchedRecords() const { return state_->fetched; }

std::vector<Record> TDataSet::Counted(std::vector<Record> records) const {
  state_->fetched += records.size();
  return records;
}

const Record* TDataSet::StoredAt(int row) const {
  const Impl& s = *state_;
  if (row == s.cur && s.state == TDataSetState::dsInsert) return nullptr;
  if (row == s.cur && s.state == TDataSetState::dsEdit) return &s.original;
  return &s.buf[row];
}

bool TDataSet::MoreBeforeWindow() const {
  Impl& s = *state_;
  if (!s.moreBefore) {
    s.moreBefore = false;
    for (int row = 0; row < s.Size(); ++row)
      if (const Record* first = StoredAt(row)) {
        s.moreBefore = !Counted(const_cast<TDataSet*>(this)->DoBefore(*first, 1)).empty();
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
        s.moreAfter = !Counted(const_cast<TDataSet*>(this)->DoAfter(*last, 1)).empty();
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

// Reads the window with `anchor` (or, when it is gone, its nearest neighbour, the
// next one first) as current record at about `row`, then fills it up from before.
void TDataSet::FillAround(const Record& anchor, bool includeAnchor, int row) {
  const std::size_t capacity = state_->capacity;
  const std::size_t wantBefore = std::min<std::size_t>(std::max(row, 0), capacity - 1);
  std::vector<Record> before = wantBefore ? Counted(DoBefore(anchor, wantBefore)) : std::vector<Record>{};
  std::vector<Record> after = Counted(DoAfter(anchor, capacity - 1 - before.size() + (includeAnchor ? 0 : 1)));
  if (!includeAnchor && after.empty() && before.empty()) before = Counted(DoBefore(anchor, capacity));
  std::vector<Record> window = before;
  int current = static_cast<int>(before.size());
  if (includeAnchor) window.push_back(anchor);
  else if (after.empty()) current -= 1;
  window.insert(window.end(), after.begin(), after.end());
  if (!window.empty() && window.size() < capacity && before.size() == wantBefore) {
    std::vector<Record> more = Counted(DoBefore(window.front(), capacity - window.size()));
    window.insert(window.begin(), more.begin(), more.end());
    current += static_cast<int>(more.size());
  }
  SetWindow(std::move(window), current);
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
    s.buf.erase(s.buf.begin(), s.buf.begin() + front);
    s.buf.resize(s.buf.size() - (drop - front));
    s.cur -= front;
    s.EdgesUnknown();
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
    }
    s.EdgesUnknown();
    AdjustLinks(std::nullopt);
  } else {
    FillAround(s.buf[row], true, row);
  }
  NotifyChanged();
}

void TDataSet::Reload() {
  SetWindow(Counted(DoFirst(state_->capacity)), 0);
  NotifyChanged();
}

void TDataSet::Refresh() {
  Impl& s = *state_;
  if (s.cur < 0) {
    Reload();
    return;
  }
  const Record current = *StoredAt(s.cur);
  if (std::optional<Record> found = DoRefind(current)) FillAround(*found, true, s.cur);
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
  std::vector<Record> last = Counted(DoLast(state_->capacity));
  const int current = static_cast<int>(last.size()) - 1;
  SetWindow(std::move(last), current);
  NotifyChanged();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  Impl& s = *state_;
  if (distance == 0 || s.cur < 0) return 0;
  const int capacity = static_cast<int>(s.capacity);
  // Long jumps are read in pieces, keeping only the window, so memory stays flat.
  const int piece = std::max(capacity, 64);
  int moved = 0, shift = 0;
  if (distance > 0) {
    const int inWindow = std::min(distance, s.Size() - 1 - s.cur);
    s.cur += inWindow, moved = inWindow;
    while (moved < distance) {
      const int want = std::min(distance - moved, piece);
      std::vector<Record> got = Counted(DoAfter(s.buf.back(), static_cast<std::size_t>(want)));
      if (got.empty()) break;
      moved += static_cast<int>(got.size());
      s.buf.insert(s.buf.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
      s.cur = s.Size() - 1;
      if (s.Size() > capacity) {
        const int drop = s.Size() - capacity;
        s.buf.erase(s.buf.begin(), s.buf.begin() + drop);
        s.cur -= drop, shift += drop;
      }
      s.EdgesUnknown();
      if (static_cast<int>(got.size()) < want) break;
    }
  } else {
    const int inWindow = std::min(-distance, s.cur);
    s.cur -= inWindow, moved = -inWindow;
    while (moved > distance) {
      const int want = std::min(moved - distance, piece);
      std::vector<Record> got = Counted(DoBefore(s.buf.front(), static_cast<std::size_t>(want)));
      if (got.empty()) break;
      moved -= static_cast<int>(got.size());
      s.buf.insert(s.buf.begin(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
      s.cur = 0, shift -= static_cast<int>(got.size());
      if (s.Size() > capacity) s.buf.resize(capacity);
      s.EdgesUnknown();
      if (static_cast<int>(got.size()) < want) break;
    }
  }
  if (moved != 0) {
    AdjustLinks(shift);
    NotifyScrolled(shift);
  }
  return moved;
}

// ---- changes ----

void TDataSet::CheckBrowseMode() {
  CheckActive();
  NotifyLinks([](TDataLink& link) { link.CheckBrowseMode(); });
  if (!state_->Editing()) return;
  UpdateRecord();
  if (state_->modified) Post();
  else Cancel();
}

void TDataSet::UpdateRecord() {
  CheckActive();
  Impl& s = *state_;
  if (s.updating) return;
  s.updating = true;
  try {
    NotifyLinks([](TDataLink& link) { link.UpdateData(); });
  } catch (...) {
    s.updating = false;
    throw;
  }
  s.updating = false;
}

void TDataSet::Append() {
  CheckActive();
  CheckCanModify();
  CheckBrowseMode();
  StartNewRecord(true);
}

void TDataSet::Insert() {
  CheckActive();
  CheckCanModify();
  CheckBrowseMode();
  StartNewRecord(state_->buf.empty());
}

void TDataSet::StartNewRecord(bool append) {
  Impl& s = *state_;
  Record fresh;
  fresh.values.assign(s.fields.size(), std::nullopt);
  DoNewRecord(fresh.values);
  if (append) {
    SetWindow(Counted(DoLast(s.capacity)), 0);
    s.buf.push_back(std::move(fresh));
    s.cur = s.Size() - 1;
  } else {
    s.buf.insert(s.buf.begin() + s.cur, std::move(fresh));
  }
  s.state = TDataSetState::dsInsert;
  s.modified = false;  // a new record counts as unchanged until a value is assigned
  s.EdgesUnknown();
  AdjustLinks(0);
  NotifyEditing();
  NotifyChanged();
}

void TDataSet::Edit() {
  CheckActive();
  Impl& s = *state_;
  if (s.Editing()) return;
  if (s.buf.empty()) {
    Append();
    return;
  }
  CheckCanModify();
  // The edit starts from the record as stored now, not as read when the window was filled.
  const bool changed = [&] {
    std::optional<Record> fresh = DoRefind(s.buf[s.cur]);
    if (!fresh || *fresh == s.buf[s.cur]) return false;
    s.buf[s.cur] = std::move(*fresh);
    return true;
  }();
  s.original = s.buf[s.cur];
  s.state = TDataSetState::dsEdit;
  s.modified = false;
  NotifyEditing();
  if (changed) NotifyRecordChanged(nullptr);
}

void TDataSet::CheckRequiredFields() {
  const Impl& s = *state_;
  for (const auto& field : s.fields) {
    const engine::Value* value = CurrentValue(field->Index());
    if (field->Required() && (!value || !*value)) {
      field->FocusControl();
      throw EDatabaseError(msg::FieldRequired(field->DisplayName()));
    }
  }
}

void TDataSet::Post() {
  CheckActive();
  Impl& s = *state_;
  if (!s.Editing()) throw EDatabaseError(this, msg::NotEditing());
  UpdateRecord();
  CheckRequiredFields();
  // A failure from here on leaves the state and the values as they are.
  Record stored;
  if (s.state == TDataSetState::dsInsert) stored = DoInsert(s.buf[s.cur].values);
  else if (s.modified) stored = DoUpdate(s.original, s.buf[s.cur].values);
  else stored = s.original;
  s.state = TDataSetState::dsBrowse;
  s.modified = false;
  // The record may have moved in the order, or left the range.
  const int row = s.cur;
  if (std::optional<Record> found = DoRefind(stored)) FillAround(*found, true, row);
  else FillAround(stored, false, row);
  NotifyEditing();
  NotifyChanged();
}

void TDataSet::Cancel() {
  if (!Active()) return;
  Impl& s = *state_;
  if (s.state == TDataSetState::dsInsert) {
    s.buf.erase(s.buf.begin() + s.cur);
    s.cur = std::min(s.cur, s.Size() - 1);
    if (s.Size() > static_cast<int>(s.capacity)) {
      if (s.cur < static_cast<int>(s.capacity)) s.buf.pop_back();
      else s.buf.erase(s.buf.begin()), --s.cur;
    }
  } else if (s.state == TDataSetState::dsEdit) {
    s.buf[s.cur] = s.original;
  } else {
    return;
  }
  s.state = TDataSetState::dsBrowse;
  s.modified = false;
  s.EdgesUnknown();
  AdjustLinks(0);
  NotifyEditing();
  NotifyChanged();
}

void TDataSet::Delete() {
  CheckActive();
  Impl& s = *state_;
  if (s.state == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  CheckCanModify();
  if (s.cur < 0) throw EDatabaseError(this, msg::EmptyDataSet());
  const Record target = s.state == TDataSetState::dsEdit ? s.original : s.buf[s.cur];
  const bool wasEditing = s.state == TDataSetState::dsEdit;
  DoDelete(target);
  s.state = TDataSetState::dsBrowse;
  s.modified = false;
  FillAround(target, false, s.cur);
  if (wasEditing) NotifyEditing();
  NotifyChanged();
}

// ---- links ----

const std::vector<TDataSource*>& TDataSet::DataSources() const { return state_->sources; }

void TDataSet::AttachSource(TDataSource* source) { state_->sources.push_back(source); }

void TDataSet::DetachSource(TDataSource* source) {
  auto& sources = state_->sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

// Every link hears of the change even when one of them throws; the first error goes on.
template <class Hook>
void TDataSet::NotifyLinks(Hook hook) {
  std::vector<TDataLink*> links;
  for (TDataSource* source : state_->sources)
    for (TDataLink* link : source->links_) links.push_back(link);
  std::exception_ptr first;
  for (TDataLink* link : links) {
    if (link->DataSet() != this) continue;  // left while an earlier link was told
    try {
      hook(*link);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TDataSet::NotifyScrolled(int shift) {
  NotifyLinks([shift](TDataLink& link) { link.DataSetScrolled(shift); });
}
void TDataSet::NotifyChanged() {
  NotifyLinks([](TDataLink& link) { link.DataSetChanged(); });
}
void TDataSet::NotifyEditing() {
  NotifyLinks([](TDataLink& link) { link.EditingChanged(); });
}
void TDataSet::NotifyRecordChanged(TField* field) {
  NotifyLinks([field](TDataLink& link) { link.RecordChanged(field); });
}
void TDataSet::NotifyFocus(TField* field) {
  NotifyLinks([field](TDataLink& link) { link.FocusControl(field); });
}

}  // namespace data
