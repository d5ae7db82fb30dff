#include "data/DataSource.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/DataLink.h"
#include "data/Teardown.h"

namespace data {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// The links leave first, then hear that they show nothing.
TDataSource::~TDataSource() {
  Quietly([this] { SetDataSet(nullptr); });
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    Quietly([link] {
      link->SetDataSource(nullptr);
      link->ActiveChanged();
    });
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (TDataSet* old = std::exchange(dataSet_, nullptr)) old->DetachSource(this);
  dataSet_ = dataSet;
  std::exception_ptr first;
  if (dataSet_) {
    try {
      dataSet_->AttachSource(this);
    } catch (...) {
      first = std::current_exception();
    }
  }
  // Every link hears of it, even when an earlier one fails (a master link whose
  // fields are missing); the first error goes on to the caller.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    if (link->DataSource() != this) continue;
    try {
      link->ActiveChanged();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TDataSource::AttachLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_) dataSet_->LinksChanged();
}

// Leaving never throws: a grid leaves from its destructor.
void TDataSource::DetachLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataSet_) Quietly([this] { dataSet_->LinksLeft(); });
}

TDataSetState TDataSource::State() const {
  return dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit() {
  if (State() == TDataSetState::dsBrowse) dataSet_->Edit();
}

}  // namespace data
