/*
 * Rejects ranges and seek keys that do not fit the number of fields ordered by; shorter ones pass.
 */
#include "engine/RangeCheck.h"

#include "engine/Errors.h"

namespace engine {

void CheckRange(const std::optional<Range>& range, std::size_t orderFields, const std::string& table,
                const IndexInfo* index) {
  // No range passes. With two order fields, ends of one value each pass, three each throw.
  if (range && (range->start.size() != range->end.size() || range->start.size() > orderFields))
    throw errors::InvalidRange(table, index ? index->name : "");
}

void CheckSeekKey(const Values& key, std::size_t orderFields, const std::string& table, const IndexInfo* index) {
  if (key.size() > orderFields) throw errors::InvalidRange(table, index ? index->name : "");
}

}  // namespace engine
