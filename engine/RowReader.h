// The one shape of row the engine reads records from, and the one place where such a
// row becomes a Record: the rowid, then every field in table order, as `columns()`
// spells it for SELECT and RETURNING. Cursors and tables read every record through it;
// in a table with a field without a declared type, and for a record holding a blob, it
// notes each value's storage class.
#pragma once
#include <cstddef>
#include <string>

#include "engine/Record.h"
#include "engine/TableInfo.h"

namespace engine {

class Statement;

class RowReader {
 public:
  RowReader() = default;
  explicit RowReader(const TableInfo& info);

  const std::string& columns() const { return columns_; }  // rowid, "A", "B"
  // The record in the current row of a statement that selects columns() first.
  Record Read(const Statement& row) const;

 private:
  bool HoldsBlob(const Statement& row) const;

  std::string columns_;
  std::size_t fields_ = 0;
  bool storage_ = false;  // some field has no declared type: each value's storage class is kept in the identity
};

}  // namespace engine
