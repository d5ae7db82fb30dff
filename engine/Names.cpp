/*
 * Folds, compares and splits names byte by byte without a locale, and takes equality from the
 * three-way comparison's 0, so that the two cannot disagree.
 */
#include "engine/Names.h"

#include <algorithm>

namespace engine {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII whether or not the platform's char is
    // signed.
    auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<std::string> SplitFieldList(std::string_view list) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  std::vector<std::string> names;
  std::size_t start = 0;
  // With <= an empty last part is still visited: "A;" gives "A", then an empty part at start 2,
  // which is dropped, and start 3 ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view part = list.substr(start, end - start);
    const std::size_t first = part.find_first_not_of(kBlanks);
    if (first != std::string_view::npos) {
      const std::size_t last = part.find_last_not_of(kBlanks);
      names.emplace_back(part.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return names;
}

}  // namespace engine
