/*
 * Picks an index in a single pass, keeping the first compound candidate in hand while it looks on
 * for an exact match.
 */
#include "tools/IndexRule.h"

#include <cctype>

namespace admin {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values other than EOF, hence the casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const engine::IndexInfo* IndexForFields(const engine::TableInfo& table, std::string_view fieldList) {
  const engine::IndexInfo* compound = nullptr;
  for (const engine::IndexInfo& index : table.indexes) {
    if (index.descending || index.expression) continue;
    const std::string list = index.FieldList();
    if (EqualNoCase(list, fieldList)) return &index;
    // "A" fits "A;B" but not "AB;C", because the character after the prefix has to be ";".
    if (!compound && list.size() > fieldList.size() && list[fieldList.size()] == ';' &&
        EqualNoCase(std::string_view(list).substr(0, fieldList.size()), fieldList))
      compound = &index;
  }
  return compound;
}

}  // namespace admin
