#include "engine/ValueOrder.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "engine/Names.h"

namespace engine {

namespace {

// A number as SQLite holds it: a 64-bit integer or a double.
struct Number {
  bool integer = false;
  std::int64_t i = 0;
  double d = 0;
};

// The number a text is under numeric affinity, or nothing when it stays a text. An
// integer literal that fits 64 bits stays exact; anything else is read as a double.
std::optional<Number> AsNumber(const std::string& text) {
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (*begin == '\0') return std::nullopt;
  const char* last = text.c_str() + text.size();
  while (last > begin && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
  {
    const char* digits = *begin == '+' && begin[1] != '-' ? begin + 1 : begin;
    std::int64_t n = 0;
    auto [ptr, ec] = std::from_chars(digits, last, n);
    if (ec == std::errc() && ptr == last) return Number{true, n, 0};
  }
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end != last || end == begin) return std::nullopt;
  // strtod also reads "inf", "nan" and hex; SQLite reads none of them as numbers.
  for (const char* p = begin; p < end; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p)) && *p != 'e' && *p != 'E') return std::nullopt;
  return Number{false, 0, value};
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// An integer against a double, exactly, as SQLite compares them.
int CompareIntReal(std::int64_t i, double d) {
  if (d < -9223372036854775808.0) return 1;
  if (d >= 9223372036854775808.0) return -1;
  const auto whole = static_cast<std::int64_t>(d);  // truncated: in range now
  if (i != whole) return Sign(i, whole);
  return Sign(static_cast<double>(i), d);  // i == trunc(d): only d's fraction can differ
}

int CompareNumbers(const Number& a, const Number& b, bool real) {
  if (real) {  // a REAL column holds every number as a double
    return Sign(a.integer ? static_cast<double>(a.i) : a.d, b.integer ? static_cast<double>(b.i) : b.d);
  }
  if (a.integer && b.integer) return Sign(a.i, b.i);
  if (a.integer) return CompareIntReal(a.i, b.d);
  if (b.integer) return -CompareIntReal(b.i, a.d);
  return Sign(a.d, b.d);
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
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
  return Affinity::Numeric;
}

int CompareValues(const Value& a, const Value& b, const std::string& collation, Affinity affinity) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  if (affinity == Affinity::Numeric || affinity == Affinity::Real) {
    auto x = AsNumber(*a);
    auto y = AsNumber(*b);
    if (x && y) return CompareNumbers(*x, *y, affinity == Affinity::Real);
    if (x || y) return x ? -1 : 1;  // numbers sort before texts
  }
  return CompareText(*a, *b, collation);
}

}  // namespace engine
