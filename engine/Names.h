// Name comparison as the engine does it everywhere (aliases, keys, fields, indexes):
// ASCII letters without regard to case, every other byte as it is, the way SQLite's
// NOCASE compares. Also how a field list such as "A;B" is split into its names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace engine {

char FoldAscii(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);  // <0, 0, >0
std::string UpperAscii(std::string_view s);

// "a ; B" -> {"a", "B"}: split on ';', ASCII blanks around each name trimmed, empty
// parts dropped, so "C_Name;" names the same single field as "C_Name".
std::vector<std::string> SplitFieldList(std::string_view list);

}  // namespace engine
