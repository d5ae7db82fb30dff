// How an index is chosen for a list of fields ("C_Name" or "A;B"): among the indexes
// that are neither descending nor expression indexes, the first (in creation order)
// whose field list equals the given one without regard to case; failing that, the
// first compound index whose field list begins with it followed by ";".
#pragma once
#include <string_view>

#include "engine/TableInfo.h"

namespace admin {

// nullptr when no index fits.
const engine::IndexInfo* IndexForFields(const engine::TableInfo& table, std::string_view fieldList);

}  // namespace admin
