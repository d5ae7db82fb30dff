#include "data/DataSet.h"

#include <exception>

#include "data/DataLink.h"
#include "data/DataSetImpl.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Messages.h"
#include "data/Teardown.h"
#include "engine/Names.h"

namespace data {

using engine::Record;

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), state_(std::make_unique<Impl>(*this)) {}

// Closing drops a pending change; each source then leaves, and its links hear of it.
TDataSet::~TDataSet() {
  Quietly([this] { SetActive(false); });
  for (TDataSource* source : std::vector<TDataSource*>(state_->sources)) Quietly([source] { source->SetDataSet(nullptr); });
}

// ---- the empty storage of the base class ----

std::vector<Record> TDataSet::DoFirst(std::size_t) { return {}; }
std::vector<Record> TDataSet::DoLast(std::size_t) { return {}; }
std::vector<Record> TDataSet::DoAfter(const Record&, std::size_t) { return {}; }
std::vector<Record> TDataSet::DoBefore(const Record&, std::size_t) { return {}; }
TDataSet::Both TDataSet::DoAround(const Record& from, std::size_t before, std::size_t after) {
  return {DoBefore(from, before), DoAfter(from, after)};
}
std::optional<Record> TDataSet::DoRefind(const Record&) { return std::nullopt; }
std::optional<Record> TDataSet::DoAtRank(std::int64_t) { return std::nullopt; }
TDataSet::Ends TDataSet::DoWithEnds(bool, bool, std::size_t, const std::function<void()>& read) {
  read();
  return {};
}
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
      s.window.ResetCounts();
      DoOpen();
      s.state = TDataSetState::dsBrowse;
      s.window.ReadFirst();
    } catch (...) {
      s.state = TDataSetState::dsInactive;
      s.window.Clear();
      s.fields.clear();
      // The error that stopped the opening is the one to report, not a failing cleanup.
      try {
        DoClose();
      } catch (...) {
      }
      throw;
    }
    NotifyActive();
    return;
  }
  s.state = TDataSetState::dsInactive;  // a pending change is dropped
  s.window.Clear();
  s.pending.clear();
  s.modified = s.stale = s.changeSeen = s.unread = false;
  DoClose();
  // Links hear of the close while the fields still exist, then forget them.
  try {
    NotifyActive();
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
  const engine::Record* stored = s.window.CurrentStored();
  const engine::Values* values = s.Editing() ? &s.pending : stored ? &stored->values : nullptr;
  if (!values || index < 0 || static_cast<std::size_t>(index) >= values->size()) return nullptr;
  return &(*values)[index];
}

void TDataSet::SetFieldValue(int index, engine::Value value, TField* field) {
  Impl& s = *state_;
  if (!s.Editing() || s.window.Current() < 0) throw EDatabaseError(this, msg::NotEditing());
  if (static_cast<std::size_t>(index) >= s.pending.size()) s.pending.resize(index + 1);
  s.pending[index] = std::move(value);
  s.modified = true;
  NotifyRecordChanged(field);
}

// ---- changes ----

void TDataSet::CheckBrowseMode() {
  CheckActive();
  NotifyCheckBrowseMode();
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
    NotifyUpdateData();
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
  StartNewRecord(state_->window.Current() < 0);
}

void TDataSet::StartNewRecord(bool append) {
  Impl& s = *state_;
  engine::Values fresh(s.fields.size(), std::nullopt);
  DoNewRecord(fresh);
  s.window.AddNewRow(append);  // appended: the last records are read first, those a failed read did not bring
  if (append) s.unread = false;  // an inserted row reads nothing
  s.pending = std::move(fresh);
  s.state = TDataSetState::dsInsert;
  s.modified = false;  // a new record counts as unchanged until a value is assigned
  NotifyEditing();
  NotifyChanged();
}

void TDataSet::Edit() {
  CheckActive();
  Impl& s = *state_;
  if (s.Editing()) return;
  if (s.window.Current() < 0) {
    Append();
    return;
  }
  CheckCanModify();
  // The base is the record as the links show it, never one read afresh here: a value
  // another writer stored since, which the user has not seen, then fails the post
  // instead of being overwritten by text built on the old one.
  s.pending = s.window.CurrentStored()->values;
  s.state = TDataSetState::dsEdit;
  s.modified = false;
  NotifyEditing();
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
  if (!state_->Editing()) throw EDatabaseError(this, msg::NotEditing());
  UpdateRecord();
  CheckRequiredFields();
  // A failed write leaves the state and the values as they are; once it went through it
  // stands, whatever the read after it meets.
  const Record stored = Write();
  EndChange();
  ShowWritten(stored, false, true);
}

Record TDataSet::Write() {
  Impl& s = *state_;
  try {
    if (s.state == TDataSetState::dsInsert) return DoInsert(s.pending);
    const Record& original = *s.window.CurrentStored();
    if (!s.modified) return original;
    return DoUpdate(original, s.pending);
  } catch (const EDBEngineError& error) {
    NoteRefusal(error);
    throw;
  }
}

void TDataSet::EndChange() {
  Impl& s = *state_;
  s.state = TDataSetState::dsBrowse;
  s.modified = false;
  s.stale = false;
  s.pending.clear();
}

// After a write the window shows the record as the write returned it (it may have moved
// in the order, or left the range: placed among the records it holds where it can be,
// else read around), or is read around the place of a deleted one. When that read fails
// the write still stands: the window keeps what it had, without the new row that is
// stored now, the links hear of the change all the same, the next CheckForChanges reads
// the window again, and the read's error goes on.
void TDataSet::ShowWritten(const Record& record, bool deleted, bool editingEnded) {
  Impl& s = *state_;
  std::exception_ptr failed;
  try {
    if (deleted) s.window.ReadAround(record, false, s.window.Current());
    else s.window.ShowPosted(record, DoInRange(record));
  } catch (...) {
    failed = std::current_exception();
    s.window.DropNewRow();
    s.changeSeen = true;
  }
  if (editingEnded) NotifyEditing();
  NotifyChanged();
  if (failed) std::rethrow_exception(failed);
}

// A detail that would follow the record back but cannot (its typed line cannot be saved)
// refuses the cancel first: the change stays.
void TDataSet::Cancel() {
  if (!Active()) return;
  Impl& s = *state_;
  if (!s.Editing()) return;
  NotifyRecordChanging(nullptr, std::nullopt);
  if (s.state == TDataSetState::dsInsert) s.window.DropNewRow();
  const bool refused = s.stale;
  EndChange();
  if (refused) RereadRefused();  // the refused record as stored now: gone, or as changed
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
  const Record* current = s.window.CurrentStored();
  if (!current) throw EDatabaseError(this, msg::EmptyDataSet());
  const Record target = *current;  // in edit state the record as stored, not as edited
  const bool wasEditing = s.state == TDataSetState::dsEdit;
  try {
    DoDelete(target);
  } catch (const EDBEngineError& error) {
    NoteRefusal(error);
    throw;
  }
  EndChange();
  ShowWritten(target, true, wasEditing);
}

}  // namespace data
