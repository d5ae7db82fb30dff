// TDataSet: a current record over an ordered set of records, its state, its fields
// and a window of record buffers sized by its links. Moves refill only that window.
//   Inactive -> Browse [Open];  Browse|Edit|Insert -> Inactive [Close: drops a pending change]
//   Browse -> Edit [Edit, assigning a field];  Browse -> Insert [Append, Insert]
//   Edit|Insert -> Browse [Post on success, Cancel, moving off a record]
// A failed Post leaves Edit/Insert with the values as they were. A new record counts
// as unmodified until a value is assigned; moving off an unmodified one drops it,
// moving off a modified one posts it first (and stays put when that fails).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Component.h"
#include "engine/Record.h"

namespace data {

class TDataSource;
class TField;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;  // closes; an unposted change is dropped

  bool Active() const;
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const;

  // Navigation. Each first settles a pending change as "moving off a record" says.
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // returns the distance actually moved
  bool Bof() const;          // on the first record (or the data set is empty)
  bool Eof() const;          // on the last record, or tried to move past it
  bool IsEmpty() const;

  // Changes. Each throws EDatabaseError "name: Cannot perform this operation on a
  // closed dataset" when closed and "name: Cannot modify a read-only dataset" when
  // the table cannot be changed.
  void Append();  // a new record at the end
  void Insert();  // a new record before the current one
  void Edit();    // on an empty data set: Append
  void Post();    // required fields are checked first: "Field '%s' must have a value"
  void Cancel();
  void Delete();
  void CheckBrowseMode();  // posts a modified record, drops an unmodified one
  void UpdateRecord();     // asks every link to write its pending edit (UpdateData)

  bool Modified() const;
  bool CanModify() const;
  int RecordCount() const;  // -1 when it cannot be had cheaply

  const std::vector<std::unique_ptr<TField>>& Fields() const;
  TField* FindField(const std::string& name) const;  // nullptr when missing
  TField* FieldByName(const std::string& name) const;  // "name: Field '%s' not found"
  int FieldCount() const;

  // The data sources that show this data set (set through TDataSource::SetDataSet).
  const std::vector<TDataSource*>& DataSources() const;

 protected:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace data
