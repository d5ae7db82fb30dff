#include "engine/RowReader.h"

#include "engine/Sql.h"
#include "engine/Statement.h"
#include "engine/ValueOrder.h"

namespace engine {

RowReader::RowReader(const TableInfo& info) : columns_(info.rowidName), fields_(info.fields.size()) {
  for (const auto& field : info.fields) {
    columns_ += ", " + QuoteIdentifier(field.name);
    storage_ = storage_ || AffinityOf(field.type) == Affinity::Blob;
  }
}

Record RowReader::Read(const Statement& row) const {
  Record record;
  record.rowid = row.Int64(0);
  record.values.reserve(fields_);
  if (storage_) record.storage.reserve(fields_);
  for (std::size_t i = 0; i < fields_; ++i) {
    const int column = static_cast<int>(i) + 1;
    if (storage_) record.storage.push_back(row.Type(column));  // first: reading as text may convert it
    record.values.push_back(row.Text(column));
  }
  return record;
}

}  // namespace engine
