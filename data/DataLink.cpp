/*
 * Translates between a link's own rows and its data set's window by adding or subtracting the
 * link's first row, which the data set supplies. Without a data set the queries answer zero, false
 * or an empty row, so callers need no check of their own.
 */
#include "data/DataLink.h"

#include <algorithm>
#include <utility>

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Teardown.h"

namespace data {

TDataLink::~TDataLink() {
  Quietly([this] { SetDataSource(nullptr); });
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  // Cleared before DetachLink, so a call back into this link meanwhile finds it unbound.
  if (TDataSource* old = std::exchange(dataSource_, nullptr)) old->DetachLink(this);
  dataSource_ = source;
  if (!source) return;
  source->AttachLink(this);
  // Bound to an open data set: show its state now, not at its next change.
  if (Active()) ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Active() const {
  TDataSet* dataSet = DataSet();
  return dataSet && dataSet->Active();
}

bool TDataLink::Editing() const {
  TDataSet* dataSet = DataSet();
  return dataSet && (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert);
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (TDataSet* dataSet = DataSet()) dataSet->LinksChanged();
}

int TDataLink::FirstRow() const {
  TDataSet* dataSet = DataSet();
  return dataSet ? dataSet->FirstRowOf(this) : 0;
}

int TDataLink::RecordCount() const {
  if (!Active()) return 0;
  // With 10 records in the window, first row 7 and 5 buffers, the link sees 3 rows.
  return std::clamp(DataSet()->WindowSize() - FirstRow(), 0, bufferCount_);
}

int TDataLink::ActiveRecord() const {
  if (!Active()) return 0;
  return std::max(DataSet()->CurrentRow() - FirstRow(), 0);
}

const engine::Values& TDataLink::RowValues(int row) const {
  // Shared and static, so the reference returned for a row out of range stays valid.
  static const engine::Values none;
  if (row < 0 || row >= RecordCount()) return none;
  return DataSet()->RowAt(FirstRow() + row);
}

int TDataLink::MoveBy(int distance) {
  TDataSet* dataSet = DataSet();
  return dataSet ? dataSet->MoveBy(distance) : 0;
}

// Returns the resulting state, not whether this call began the edit: a read-only link still gets
// true while its data set is being edited.
bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  return Editing();
}

void TDataLink::UpdateRecord() {
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateRecord();
}

}  // namespace data
