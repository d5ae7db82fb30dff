#include "data/DataSet.h"

#include <algorithm>
#include <exception>

#include "data/DataLink.h"
#include "data/DataSetImpl.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Messages.h"
#include "engine/Names.h"

namespace data {

using engine::Record;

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
      s.fetched = 0, s.reads = 0;
      DoOpen();
      s.state = TDataSetState::dsBrowse;
      ReadFirstWindow();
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
  for (const auto& field : state_->fields)
    if (engine::EqualNoCase(field->FieldName(), name)) return field.get();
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
    ReadLastWindow();
    s.buf.push_back(std::move(fresh));
    s.cur = s.Size() - 1;
  } else {
    s.buf.insert(s.buf.begin() + s.cur, std::move(fresh));
  }
  s.state = TDataSetState::dsInsert;
  s.modified = false;  // a new record counts as unchanged until a value is assigned
  AdjustLinks(0);  // the edges stay known: they are those of the stored records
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
    std::optional<Record> fresh = Refound(s.buf[s.cur]);
    if (!fresh || *fresh == s.buf[s.cur]) return false;
    s.buf[s.cur] = std::move(*fresh);
    s.EdgesUnknown();  // changed by someone else: it may have moved in the order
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
  // The write returned the record as stored. It may have moved in the order, or left the range.
  FillAround(stored, DoInRange(stored), s.cur);
  NotifyEditing();
  NotifyChanged();
}

void TDataSet::Cancel() {
  if (!Active()) return;
  Impl& s = *state_;
  if (s.state == TDataSetState::dsInsert) {
    s.buf.erase(s.buf.begin() + s.cur);
    s.cur = std::min(s.cur, s.Size() - 1);
    // A record the window has no room for any more becomes the nearest one beyond it.
    if (s.Size() > static_cast<int>(s.capacity)) {
      if (s.cur < static_cast<int>(s.capacity)) {
        s.ahead = std::move(s.buf.back()), s.moreAfter = true;
        s.buf.pop_back();
      } else {
        s.behind = std::move(s.buf.front()), s.moreBefore = true;
        s.buf.erase(s.buf.begin()), --s.cur;
      }
    }
  } else if (s.state == TDataSetState::dsEdit) {
    s.buf[s.cur] = s.original;
  } else {
    return;
  }
  s.state = TDataSetState::dsBrowse;
  s.modified = false;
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

bool TDataSet::Shows(const TDataLink* link) const {
  for (const TDataSource* source : state_->sources)
    if (std::find(source->links_.begin(), source->links_.end(), link) != source->links_.end()) return true;
  return false;
}

// Every link hears of the change even when one of them throws; the first error goes on.
// The links are listed first: one may leave, or be destroyed, while an earlier one is
// told, and is then skipped (found among the sources' links, not asked, so a destroyed
// one is never touched).
template <class Hook>
void TDataSet::NotifyLinks(Hook hook) {
  Impl& s = *state_;
  if (s.depth == s.telling.size()) s.telling.emplace_back();
  std::vector<TDataLink*>& links = s.telling[s.depth];
  links.clear();
  for (TDataSource* source : s.sources) links.insert(links.end(), source->links_.begin(), source->links_.end());
  ++s.depth;
  std::exception_ptr first;
  for (TDataLink* link : links) {
    if (!Shows(link)) continue;
    try {
      hook(*link);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  --s.depth;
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
