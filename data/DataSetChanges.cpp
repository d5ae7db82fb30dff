// TDataSet and other writers: noticing their changes, and what a write they made stale
// leaves behind (data/DataSet.h has the rules).
#include <algorithm>

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSetImpl.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Teardown.h"
#include "engine/Status.h"

namespace data {

bool TDataSet::CheckForChanges() {
  Impl& s = *state_;
  // Inside one of the data set's own calls (a link's hook ran a nested event loop) the
  // window is the caller's: asked again at the next call.
  if (!Active() || s.depth > 0 || s.updating) return false;
  try {
    if (DoStorageChanged()) s.changeSeen = true;
    if ((!s.changeSeen && !s.unread) || HoldsChange()) return false;
    // A read that failed on a lock is tried at every tick: none of them waits for it.
    struct WaitAgain {
      TDataSet* dataSet;
      ~WaitAgain() {
        if (dataSet) dataSet->DoWaitForLocks(true);
      }
    } waitAgain{s.unread ? this : nullptr};
    if (s.unread) DoWaitForLocks(false);
    const bool changed = s.window.Reread();
    s.changeSeen = s.unread = false;
    if (changed) NotifyChanged();
    return changed;
  } catch (const EDatabaseError&) {
    return false;  // a lock, say: the next call tries again, the user's next action meets it
  }
}

bool TDataSet::HoldsChange() const {
  if (state_->Editing()) return true;
  for (const TDataSource* source : state_->sources)
    for (const TDataLink* link : source->Links())
      if (link->HoldsChange()) return true;
  return false;
}

// The record the write was refused for is read again, so that what the links show is
// what the table holds: at once in browse state, at Cancel while the change is pending. A
// new record refused for its master's sake stays pending under the master as it is now.
void TDataSet::NoteRefusal(const EDBEngineError& error) {
  const auto code = static_cast<engine::Status>(error.ErrorCode());
  if (code == engine::Status::MasterChanged || code == engine::Status::MasterDeleted) return DoMasterRefused();
  if (code != engine::Status::RecordChanged && code != engine::Status::RecordDeleted) return;
  Impl& s = *state_;
  if (s.Editing()) {
    s.stale = true;
    return;
  }
  if (RereadRefused()) NotifyChanged();
}

// The read that an append makes may fail too (the lines of the master now current cannot
// be read): the row then starts where the window is, reading nothing, so that what was
// typed is never lost.
void TDataSet::StartAgain(const std::vector<std::size_t>& fresh, const std::function<void()>& between) {
  Impl& s = *state_;
  if (s.state != TDataSetState::dsInsert) return;
  const engine::Values typed = s.pending;
  Cancel();
  Quietly(between);
  try {
    Append();
  } catch (const EDatabaseError&) {
    if (s.state == TDataSetState::dsBrowse) StartNewRecord(false);
  }
  for (std::size_t i = 0; i < typed.size() && i < s.pending.size(); ++i)
    if (std::find(fresh.begin(), fresh.end(), i) == fresh.end()) s.pending[i] = typed[i];
  s.modified = true;
  NotifyRecordChanged(nullptr);
}

bool TDataSet::RereadRefused() {
  try {
    return state_->window.Reread();
  } catch (const EDatabaseError&) {
    state_->changeSeen = true;  // the refusal is what the caller hears of; the next check reads
    return false;
  }
}

}  // namespace data
