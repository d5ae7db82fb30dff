// The one place where SQL identifiers are quoted. Values never go into SQL text:
// they are always bound parameters.
#pragma once
#include <string>
#include <string_view>

namespace engine {

// "name" with every embedded " doubled: safe for any table, field or index name.
std::string QuoteIdentifier(std::string_view name);
// "schema"."name": a name within a server's schema, both parts quoted as above.
std::string QuoteQualified(std::string_view schema, std::string_view name);

}  // namespace engine
