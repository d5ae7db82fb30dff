// The one place where SQL identifiers are quoted. Values never go into SQL text:
// they are always bound parameters.
#pragma once
#include <string>
#include <string_view>

namespace engine {

// "name" with every embedded " doubled: safe for any table, field or index name.
std::string QuoteIdentifier(std::string_view name);

}  // namespace engine
