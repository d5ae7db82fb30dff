// TMasterDataLink: the link by which a detail table follows its master's data source.
// It is active once the master is open and the detail's MasterFields are resolved in
// it (a missing field fails there, after the master's name); while inactive it does
// nothing at all. Active, it hands every change of the master's current record, of
// its state into insert, or of a link field's value to the detail, synchronously.
#pragma once
#include <string>
#include <vector>

#include "data/DataLink.h"
#include "engine/Record.h"

namespace data {

class TTable;

class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TTable& detail) : detail_(detail) {}

  bool Resolved() const { return !fields_.empty(); }
  const std::vector<TField*>& Fields() const { return fields_; }
  engine::Values MasterValues() const;  // the link fields of the master's current record
  void Resolve();                       // resolves the detail's MasterFields in the master
  void Forget() { fields_.clear(); }

  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(TField* field) override;
  void EditingChanged() override;
  void CheckBrowseMode() override;

 private:
  TTable& detail_;
  std::vector<TField*> fields_;
};

}  // namespace data
