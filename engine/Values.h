// Values as the engine hands them out and takes them: every value as text, a blank (SQL
// NULL) as an empty optional. The layers above see records through these alone, so that
// what a driver keeps of a record (engine/Record.h) can change without rebuilding them.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Value = std::optional<std::string>;
using Values = std::vector<Value>;

}  // namespace engine
