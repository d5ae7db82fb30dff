#include "data/MasterDataLink.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/Names.h"

namespace data {

engine::Values TMasterDataLink::MasterValues() const {
  engine::Values values;
  for (TField* field : fields_) values.push_back(field->AsValue());
  return values;
}

void TMasterDataLink::Resolve() {
  fields_.clear();
  if (!Active()) return;
  std::vector<TField*> resolved;
  for (const std::string& name : engine::SplitFieldList(detail_.MasterFields()))
    resolved.push_back(DataSet()->FieldByName(name));  // "master: Field '%s' not found"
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
  detail_.SettleForMaster();  // when it fails, tried again at the next change
  followed_ = now;
  detail_.FollowMaster(now.values);  // a failed read shows no lines: the detail reads again by itself
}

// The master is about to move: the detail settles first, so that when its post fails
// the master stays where it is.
void TMasterDataLink::CheckBrowseMode() {
  if (Resolved() && detail_.Active()) detail_.CheckBrowseMode();
}

bool TMasterDataLink::HoldsChange() const { return detail_.HoldsChange(); }

}  // namespace data
