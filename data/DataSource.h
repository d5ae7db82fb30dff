// TDataSource: connects one data set to the links that follow it (grids, a detail
// table's master link). Setting DataSet tells every link at once.
// Who shows whom changes through two calls only, each keeping both of its sides:
// TDataSource::SetDataSet (the source and its data set's list of sources) and
// TDataLink::SetDataSource (the link and its source's list of links).
#pragma once
#include <vector>

#include "data/Component.h"
#include "data/DataSet.h"

namespace data {

class TDataLink;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;  // its links are left unbound

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  TDataSetState State() const;  // dsInactive without a data set
  void Edit();                  // puts a browsing data set into edit state

  const std::vector<TDataLink*>& Links() const { return links_; }

 private:
  friend class TDataLink;
  void AttachLink(TDataLink* link);  // by TDataLink::SetDataSource alone
  void DetachLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
};

}  // namespace data
