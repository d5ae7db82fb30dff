// Values as the engine hands them out and takes them: every value as text, a blank
// (SQL NULL) as an empty optional. A record is its values in field order plus its
// identity, the rowid.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Value = std::optional<std::string>;
using Values = std::vector<Value>;

struct Record {
  std::int64_t rowid = 0;
  Values values;  // one per field of the table, in field order

  bool operator==(const Record&) const = default;
};

}  // namespace engine
