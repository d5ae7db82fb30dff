#include "data/DataSource.h"

#include <algorithm>
#include <exception>

#include "data/DataLink.h"

namespace data {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  try {
    SetDataSet(nullptr);
  } catch (...) {
  }
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    link->dataSource_ = nullptr;
    try {
      link->ActiveChanged();
    } catch (...) {
    }
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    dataSet_->DetachSource(this);
    TDataSet* old = dataSet_;
    dataSet_ = nullptr;
    old->WindowCapacityChanged();
  }
  dataSet_ = dataSet;
  std::exception_ptr first;
  if (dataSet_) {
    dataSet_->AttachSource(this);
    try {
      dataSet_->WindowCapacityChanged();
    } catch (...) {
      first = std::current_exception();
    }
  }
  // Every link hears of it, even when an earlier one fails (a master link whose
  // fields are missing); the first error goes on to the caller.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    if (link->dataSource_ != this) continue;
    try {
      link->ActiveChanged();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

TDataSetState TDataSource::State() const {
  return dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit() {
  if (autoEdit_ && State() == TDataSetState::dsBrowse) dataSet_->Edit();
}

}  // namespace data
