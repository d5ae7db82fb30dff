#include "engine/RowReader.h"

#include "engine/Sql.h"
#include "engine/Statement.h"

namespace engine {

RowReader::RowReader(const TableInfo& info) : columns_(info.rowidName), fields_(info.fields.size()) {
  for (const auto& field : info.fields) columns_ += ", " + QuoteIdentifier(field.name);
}

Record RowReader::Read(const Statement& row) const {
  Record record;
  record.rowid = row.Int64(0);
  record.values.reserve(fields_);
  for (std::size_t i = 0; i < fields_; ++i) record.values.push_back(row.Text(static_cast<int>(i) + 1));
  return record;
}

}  // namespace engine
