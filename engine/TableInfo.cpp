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
