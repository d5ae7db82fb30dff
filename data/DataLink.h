// TDataLink: how a control (a grid) or a detail table follows a data source. A link
// asks for a number of record buffers (BufferCount, as many rows as it shows) and sees
// a window of the data set's records, rows 0..RecordCount()-1, one of which is the
// current record (ActiveRecord). The data set calls the virtual hooks synchronously,
// within the call that changed it. A link bound while its data set is open is told
// ActiveChanged at once, so it shows the current state without waiting for a change.
#pragma once
#include <string>

#include "engine/Values.h"

namespace data {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();  // leaves its data source
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;       // the data source's data set, or nullptr
  bool Active() const;             // bound to an open data set
  bool Editing() const;            // the data set is in edit or insert state
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);  // at least 1; the data set refills its window to fit
  int RecordCount() const;         // rows this link sees now, at most BufferCount
  int ActiveRecord() const;        // the row of the current record, 0..RecordCount()-1
  // The values of a row as shown (the current row shows its pending edit).
  const engine::Values& RowValues(int row) const;
  bool RowIsCurrent(int row) const { return row == ActiveRecord(); }

  int MoveBy(int distance);        // moves the data set; returns the distance moved
  bool Edit();                     // puts the data set into edit state if it can; whether it is editing
  void UpdateRecord();             // every link of the source writes its pending edit (UpdateData)

 protected:
  friend class TDataSet;
  friend class TDataSource;  // tells ActiveChanged
  virtual void ActiveChanged() {}                     // the data set opened or closed, or was bound
  virtual void DataSetChanged() {}                    // anything may have changed: show it all again
  // The window's rows moved while no record changed (another link left): shown again.
  virtual void RowsMoved() { DataSetChanged(); }
  // The current record moved; this link's first row moved by distance records (0: only
  // the current row changed, >0: its rows scrolled up by that many).
  virtual void DataSetScrolled(int /*distance*/) {}
  virtual void RecordChanged(TField* /*field*/) {}    // the current record's field (nullptr: all)
  // The current record is about to change: `field` to `value`, or (nullptr) its pending
  // change is to be dropped. A link that cannot go along throws, and nothing changes.
  virtual void RecordChanging(TField* /*field*/, const engine::Value& /*value*/) {}
  virtual void EditingChanged() {}                    // Editing() changed
  virtual void UpdateData() {}                        // write a pending cell edit into its field now
  virtual void CheckBrowseMode() {}                   // the data set is about to leave its state
  virtual void FocusControl(TField* /*field*/) {}     // take the focus on this field
  virtual void LayoutChanged() {}                     // the fields changed
  // Whether the link keeps a change that a refresh of the data set would disturb (a
  // detail's pending record): CheckForChanges waits while one does.
  virtual bool HoldsChange() const { return false; }

 private:
  TDataSource* dataSource_ = nullptr;  // changed by SetDataSource alone
  int FirstRow() const;  // this link's first row within the data set's window, as the window keeps it

  bool readOnly_ = false;
  int bufferCount_ = 1;
};

}  // namespace data
