// The grid's data link: each notice goes to the grid, which shows it.
#include "forms/DBGridLink.h"

#include "forms/DBGrid.h"
#include "forms/DBGridPlaceBar.h"

namespace forms {

// The grid's scroll bar takes a new key sample on the watch's tick.
TDBGridLink::TDBGridLink(TDBGrid* grid)
    : grid_(grid), watch_(*this, [this] {
        if (grid_) grid_->bar_->Poll();
      }) {}

void TDBGridLink::ActiveChanged() {
  watch_.Follow(grid_ && Active());
  if (grid_) grid_->LinkActiveChanged();
}
void TDBGridLink::DataSetChanged() {
  if (grid_) grid_->LinkDataChanged();
}
void TDBGridLink::DataSetScrolled(int distance) {
  if (grid_) grid_->LinkDataChanged(TDBGrid::Changed::CurrentMoved, distance);
}
void TDBGridLink::RecordChanged(data::TField*) {
  if (grid_) grid_->LinkDataChanged(TDBGrid::Changed::CurrentRow);
}
void TDBGridLink::EditingChanged() {
  if (grid_) grid_->LinkDataChanged(TDBGrid::Changed::State);
}
void TDBGridLink::UpdateData() {
  if (grid_) grid_->LinkUpdateData();
}
void TDBGridLink::CheckBrowseMode() {
  if (grid_) grid_->LinkUpdateData();
}
void TDBGridLink::FocusControl(data::TField* field) {
  if (grid_) grid_->LinkFocusControl(field);
}
void TDBGridLink::LayoutChanged() {
  if (grid_) grid_->LinkActiveChanged();
}

}  // namespace forms
