// TMasterDataLink: the link by which a detail table follows its master's data source.
// It is active once the master is open and the detail's MasterFields are resolved in
// it (a missing field fails there, after the master's name); while inactive it does
// nothing at all. Active, it hands every change of the master's current record (a new
// record counts as another one) or of a link field's value to the detail, synchronously.
//   inactive -> active [ActiveChanged: the master is open and every field is found]
//   active -> inactive [the master closes or leaves, MasterFields changes, a field is missing]
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/DataLink.h"
#include "engine/RowId.h"
#include "engine/Table.h"
#include "engine/Values.h"

namespace data {

class TTable;

class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TTable& detail) : detail_(detail) {}

  bool Resolved() const { return !fields_.empty(); }
  const std::vector<TField*>& Fields() const { return fields_; }
  engine::Values MasterValues() const;  // the link fields of the master's current record
  void Resolve();                       // resolves the detail's MasterFields in the master
  // What a new detail record's write rests on: the master's current stored record as it is
  // shown, when `values` hold its values in the link fields (`linked`: TTable::LinkFields).
  // Nothing for a master on a new record or with link values not yet posted, a master table
  // of another database, or values changed by hand.
  std::optional<engine::MasterGuard> GuardFor(const engine::Values& values,
                                              const std::vector<std::pair<TField*, std::size_t>>& linked) const;
  void ReadMasterAgain();               // in browse state: its window, around its current record
  void Forget() { fields_.clear(), followed_.reset(); }

  void ActiveChanged() override;
  void DataSetChanged() override { Follow(); }
  void RowsMoved() override {}  // the master's current record is where it was
  void DataSetScrolled(int) override { Follow(); }
  void RecordChanged(TField*) override { Follow(); }
  // A change the detail will follow settles the detail first: when its post fails, the
  // master's record stays as it is, as it does for a move.
  void RecordChanging(TField* field, const engine::Value& value) override;
  void EditingChanged() override { Follow(); }
  void CheckBrowseMode() override;
  bool HoldsChange() const override;  // the detail (or one of its own details) is editing

 private:
  // What the detail last followed: the master's record (nothing for a new one) and
  // its link values. A refill of the master's window changes neither.
  struct Followed {
    std::optional<engine::RowId> row;
    engine::Values values;
    bool operator==(const Followed&) const = default;
  };
  void Follow();
  std::optional<Followed> After(TField* field, const engine::Value& value) const;  // nothing: not known
  // The detail's new line was typed under the master's link values as they are now, not
  // written (a new master record, or a link field changed and not posted): posted before
  // that change is dropped, it would be stored under a master that is never stored.
  bool DetailRestsOnUnwritten() const;

  TTable& detail_;
  std::vector<TField*> fields_;
  std::optional<Followed> followed_;
  bool keepPending_ = false;  // the master's change is being dropped under the detail's new line
};

}  // namespace data
