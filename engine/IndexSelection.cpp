/*
 * Finds an index whose field names start with the wanted ones, trying exact matches before longer
 * indexes. The result points into the caller's vector and lasts no longer than its elements.
 */
#include "engine/IndexSelection.h"

#include <string>

#include "engine/Names.h"

namespace engine {

namespace {

// True when the first wanted.size() names of `have` equal `wanted` without regard to case.
bool LedBy(const std::vector<std::string>& have, const std::vector<std::string>& wanted) {
  if (have.size() < wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (!EqualNoCase(have[i], wanted[i])) return false;
  return true;
}

}  // namespace

const IndexInfo* SelectIndexForFields(const std::vector<IndexInfo>& indexes, std::string_view fieldNames) {
  const std::vector<std::string> wanted = SplitFieldList(fieldNames);
  // An empty list leads every index, so without this test the second pass would return the first
  // usable one.
  if (wanted.empty()) return nullptr;
  auto usable = [](const IndexInfo& index) { return index.CanOrderTable() && !index.descending; };
  // Two passes, so that for "A;B" an index on A, B wins over an earlier one on A, B, C.
  for (const IndexInfo& index : indexes)
    if (usable(index) && index.fields.size() == wanted.size() && LedBy(index.fields, wanted)) return &index;
  for (const IndexInfo& index : indexes)
    if (usable(index) && index.fields.size() > wanted.size() && LedBy(index.fields, wanted)) return &index;
  return nullptr;
}

}  // namespace engine
