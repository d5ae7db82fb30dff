// Name comparison as the engine does it everywhere (aliases, keys, fields, indexes):
// ASCII letters without regard to case, every other byte as it is, the way SQLite's
// NOCASE compares.
#pragma once
#include <string>
#include <string_view>

namespace engine {

char FoldAscii(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);  // <0, 0, >0
std::string UpperAscii(std::string_view s);

}  // namespace engine
