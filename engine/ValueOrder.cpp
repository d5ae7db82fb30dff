#include "engine/ValueOrder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "engine/Names.h"

namespace engine {

namespace {

// The number a text is under numeric affinity, or nothing when it stays a text.
std::optional<double> AsNumber(const std::string& text) {
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (*begin == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0' || end == begin) return std::nullopt;
  // strtod also reads "inf", "nan" and hex; SQLite reads none of them as numbers.
  for (const char* p = begin; p < end; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p)) && *p != 'e' && *p != 'E') return std::nullopt;
  return value;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int CompareText(std::string_view a, std::string_view b, const std::string& collation) {
  if (collation == "NOCASE") return CompareNoCase(a, b);
  if (collation == "RTRIM") {
    a = TrimRight(a);
    b = TrimRight(b);
  }
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

Affinity AffinityOf(const std::string& declaredType) {
  std::string t = UpperAscii(declaredType);
  auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
  if (has("INT")) return Affinity::Numeric;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
  if (has("BLOB") || t.empty()) return Affinity::Blob;
  return Affinity::Numeric;
}

int CompareValues(const Value& a, const Value& b, const std::string& collation, Affinity affinity) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  if (affinity == Affinity::Numeric) {
    auto x = AsNumber(*a);
    auto y = AsNumber(*b);
    if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (x || y) return x ? -1 : 1;  // numbers sort before texts
  }
  return CompareText(*a, *b, collation);
}

}  // namespace engine
