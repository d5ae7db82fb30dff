// TTable: a data set over one table of the engine, in the order of one index and
// within an optional range. DatabaseName is an alias, or a folder when it holds a "/".
// DatabaseName and TableName can be set only while closed. IndexName and
// IndexFieldNames are one setting: the last one set wins, and on an open table it
// switches the order at once. MasterSource and MasterFields make it the detail of
// another data set: the range follows the master's current record.
#pragma once
#include <string>

#include "DataSet.h"

namespace data {

class TDataSource;

class TTable : public TDataSet {
 public:
  explicit TTable(TComponent* owner = nullptr);
  ~TTable() override;

  const std::string& DatabaseName() const;
  void SetDatabaseName(const std::string& name);
  const std::string& TableName() const;
  void SetTableName(const std::string& name);

  const std::string& IndexName() const;
  void SetIndexName(const std::string& name);             // the engine's error when missing
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& fieldNames);  // "name: No index for fields '%s'"

  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& fields);  // "master: Field '%s' not found" once active

  // Range on the current index's leading fields; equal to the one in force: nothing happens.
  void SetRange(const engine::Values& start, const engine::Values& end);
  void CancelRange();
};

}  // namespace data
