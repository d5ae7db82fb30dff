// TDBGridLink: the data link a grid follows its data source through. It forwards the
// data set's notices to the grid, and while active watches the data set for other
// writers' changes (TChangeWatch); a link whose grid is gone (Detach) forwards nothing
// and watches nothing, so a grid being destroyed is never called back.
#pragma once
#include "data/DataLink.h"
#include "forms/ChangeWatch.h"

namespace forms {

class TDBGrid;

class TDBGridLink : public data::TDataLink {
 public:
  explicit TDBGridLink(TDBGrid* grid);
  void Detach() {
    grid_ = nullptr;
    watch_.Follow(false);
  }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(data::TField* field) override;
  void EditingChanged() override;
  void UpdateData() override;
  void CheckBrowseMode() override;
  void FocusControl(data::TField* field) override;
  void LayoutChanged() override;

 private:
  TDBGrid* grid_;
  TChangeWatch watch_;
};

}  // namespace forms
