#include "engine/TableInfo.h"

#include "engine/Names.h"

namespace engine {

std::string IndexInfo::FieldList() const {
  std::string list;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) list += ';';
    list += fields[i];
  }
  return list;
}

// The collation's name comes from the file and goes into a cursor's SQL, and the cursor
// compares records itself: only SQLite's own collations are both safe and known.
bool IndexInfo::KnownCollation(const std::string& collation) {
  return collation == "BINARY" || collation == "NOCASE" || collation == "RTRIM";
}

bool IndexInfo::CanOrderTable() const {
  if (expression || partial) return false;
  for (const std::string& collation : collations)
    if (!KnownCollation(collation)) return false;
  return true;
}

bool IndexInfo::CaseInsensitive() const { return !nocase.empty() && nocase.front(); }

std::optional<std::size_t> TableInfo::FieldIndex(const std::string& fieldName) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (EqualNoCase(fields[i].name, fieldName)) return i;
  return std::nullopt;
}

const IndexInfo* TableInfo::FindIndex(const std::string& indexName) const {
  for (const auto& index : indexes)
    if (EqualNoCase(index.name, indexName)) return &index;
  return nullptr;
}

}  // namespace engine
