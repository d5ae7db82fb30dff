#include "data/MasterDataLink.h"

#include <algorithm>

#include "data/DataSet.h"
#include "data/Field.h"
#include "data/Table.h"

namespace data {

namespace {

std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = std::min(list.find(';', start), list.size());
    std::string name = list.substr(start, end - start);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

engine::Values TMasterDataLink::MasterValues() const {
  engine::Values values;
  for (TField* field : fields_) values.push_back(field->AsValue());
  return values;
}

void TMasterDataLink::Resolve() {
  fields_.clear();
  if (!Active()) return;
  std::vector<TField*> resolved;
  for (const std::string& name : SplitFieldList(detail_.MasterFields()))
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
  Followed now{DataSet()->CurrentRowid(), MasterValues()};
  if (followed_ == now) return;
  detail_.MasterChanged(now.values);
  followed_ = std::move(now);  // only once followed: a failed settle is tried again
}

// The master is about to move: the detail settles first, so that when its post fails
// the master stays where it is.
void TMasterDataLink::CheckBrowseMode() {
  if (Resolved() && detail_.Active()) detail_.CheckBrowseMode();
}

}  // namespace data
