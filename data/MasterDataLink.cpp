#include "data/MasterDataLink.h"

#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Messages.h"
#include "data/Table.h"
#include "engine/Names.h"
#include "engine/Record.h"

namespace data {

engine::Values TMasterDataLink::MasterValues() const {
  engine::Values values;
  for (TField* field : fields_) values.push_back(field->AsValue());
  return values;
}

// The detail ranges on its order's leading fields, one for each master field: a link of
// more fields than the order has could follow no master, and is refused as a missing
// field is, before any follow (a detail that is closed meets it in its first range as it opens).
void TMasterDataLink::Resolve() {
  fields_.clear();
  if (!Active()) return;
  std::vector<TField*> resolved;
  for (const std::string& name : engine::SplitFieldList(detail_.MasterFields()))
    resolved.push_back(DataSet()->FieldByName(name));  // "master: Field '%s' not found"
  if (detail_.Active() && resolved.size() > detail_.KeyFieldNames().size())
    throw EDatabaseError(&detail_, msg::NoIndexForFields(detail_.MasterFields()));
  fields_ = std::move(resolved);
}

void TMasterDataLink::ActiveChanged() {
  followed_.reset();
  Resolve();
  Follow();
}

void TMasterDataLink::Follow() {
  if (!Resolved()) return;
  Followed now{DataSet()->CurrentRowId(), MasterValues()};
  if (followed_ == now) return;
  if (std::exchange(keepPending_, false)) {
    followed_ = now;
    detail_.FollowKeepingPending(now.values);
    return;
  }
  detail_.SettleForMaster();  // when it fails, tried again at the next change
  followed_ = now;
  detail_.FollowMaster(now.values);  // a failed read shows no lines: the detail reads again by itself
}

void TMasterDataLink::RecordChanging(TField* field, const engine::Value& value) {
  keepPending_ = false;
  if (!Resolved()) return;
  // The master's change is dropped (Esc) while the detail's new line rests on it: the line
  // is not posted under a master that will not be stored, but kept for the one restored.
  if (!field && DetailRestsOnUnwritten()) {
    keepPending_ = true;
    return;
  }
  const std::optional<Followed> next = After(field, value);
  if (!next || next != followed_) detail_.SettleForMaster();
}

// What Follow will see once the change is made: `field` set to `value`, or the pending
// change dropped (a new record's drop lands on another record: not known here).
std::optional<TMasterDataLink::Followed> TMasterDataLink::After(TField* field, const engine::Value& value) const {
  TDataSet* master = DataSet();
  Followed next{master->CurrentRowId(), MasterValues()};
  if (field) {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i] == field) next.values[i] = value;
    return next;
  }
  const engine::Record* stored = master->CurrentRecord();
  if (master->State() != TDataSetState::dsEdit || !stored) return std::nullopt;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const auto index = static_cast<std::size_t>(fields_[i]->Index());
    next.values[i] = index < stored->values.size() ? stored->values[index] : engine::Value{};
  }
  return next;
}

bool TMasterDataLink::DetailRestsOnUnwritten() const {
  const TDataSet* master = DataSet();
  if (!master || !detail_.Active() || detail_.State() != TDataSetState::dsInsert || !detail_.Modified()) return false;
  const bool newMaster = master->State() == TDataSetState::dsInsert;
  const engine::Record* stored = master->CurrentRecord();
  if (!newMaster && (master->State() != TDataSetState::dsEdit || !stored)) return false;
  bool unwritten = newMaster;
  for (const auto& [masterField, position] : detail_.LinkFields()) {
    const engine::Value shown = masterField->AsValue();
    if (detail_.Fields().at(position)->AsValue() != shown) return false;  // not typed under what the master shows
    const auto index = static_cast<std::size_t>(masterField->Index());
    if (!newMaster && (index >= stored->values.size() || stored->values[index] != shown)) unwritten = true;
  }
  return unwritten;
}

// The master is about to move: the detail settles first, so that when its post fails
// the master stays where it is. A new line typed under a name not yet written waits for
// that name: the master posts first, so that the line is never stored under a name the
// master's post then refuses.
void TMasterDataLink::CheckBrowseMode() {
  if (!Resolved() || !detail_.Active()) return;
  if (DetailRestsOnUnwritten()) DataSet()->Post();
  detail_.CheckBrowseMode();
}

bool TMasterDataLink::HoldsChange() const { return detail_.HoldsChange(); }

std::optional<engine::MasterGuard> TMasterDataLink::GuardFor(
    const engine::Values& values, const std::vector<std::pair<TField*, std::size_t>>& linked) const {
  auto* master = dynamic_cast<TTable*>(DataSet());
  if (!Resolved() || linked.empty() || !master || !master->EngineTable() ||
      !engine::EqualNoCase(master->DatabaseName(), detail_.DatabaseName()))
    return std::nullopt;
  const engine::Record* shown = master->CurrentRecord();
  if (!shown) return std::nullopt;
  engine::MasterGuard guard{master->EngineTable(), shown, {}};  // the master's window holds it through the write
  for (const auto& [field, position] : linked) {
    const auto index = static_cast<std::size_t>(field->Index());
    if (index >= shown->values.size() || shown->values[index] != values.at(position)) return std::nullopt;
    guard.fields.push_back(index);
  }
  return guard;
}

void TMasterDataLink::ReadMasterAgain() {
  if (TDataSet* master = DataSet(); master && master->State() == TDataSetState::dsBrowse) master->Refresh();
}

}  // namespace data
