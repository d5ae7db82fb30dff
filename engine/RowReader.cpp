#include "engine/RowReader.h"

#include <sqlite3.h>

#include "engine/RowIdAccess.h"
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

// A blob is no text, whatever its field's type: bound as text its bytes would put a
// cursor elsewhere in the order (blobs sort after every text).
bool RowReader::HoldsBlob(const Statement& row) const {
  for (std::size_t i = 0; i < fields_; ++i)
    if (row.Type(static_cast<int>(i) + 1) == SQLITE_BLOB) return true;
  return false;
}

Record RowReader::Read(const Statement& row) const {
  Record record;
  record.values.reserve(fields_);
  const bool storage = storage_ || HoldsBlob(row);
  std::vector<std::uint8_t> types;
  if (storage) types.reserve(fields_);
  for (std::size_t i = 0; i < fields_; ++i) {
    const int column = static_cast<int>(i) + 1;
    if (storage) types.push_back(static_cast<std::uint8_t>(row.Type(column)));  // first: reading as text may convert it
    record.values.push_back(row.Text(column));
  }
  record.id = RowIdAccess::Make(row.Int64(0), std::move(types));
  return record;
}

}  // namespace engine
