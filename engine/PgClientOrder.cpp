/*
 * Decides for each key column whether its values can be compared in the client, and compares them
 * there as the server would. The constructor opens an ICU collator only where the versions agree
 * and otherwise turns the key's kind to Server, which clears complete_. Compare settles blanks
 * first, then picks the comparison by kind and applies the direction last. Each collator is closed
 * by the one object that holds it, so a move has to leave its source without keys.
 */
#include "engine/PgClientOrder.h"

#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

UCollator* Open(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) {
    ucol_close(collator);
    return nullptr;
  }
  return collator;
}

// Compare may negate the result, and negating INT_MIN would overflow; -1, 0 and 1 have no such
// case.
int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

int Bytes(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }

// The text's whole number; the server wrote it, so it always is one.
std::int64_t Integer(const std::string& text) {
  std::int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

}  // namespace

// from_chars stops at the first non-digit: "(3,17)" gives block 3 and a pointer to the comma, then
// 17 from the byte after it. Empty text gives (0, 0). As numbers, block 9 comes before block 10,
// which a text comparison would reverse.
std::pair<std::uint64_t, std::uint64_t> PgPlace(const std::string& ctid) {
  std::uint64_t block = 0, offset = 0;
  const char* end = ctid.data() + ctid.size();
  const char* p = ctid.empty() ? end : std::from_chars(ctid.data() + 1, end, block).ptr;
  if (p < end) std::from_chars(p + 1, end, offset);
  return {block, offset};
}

std::string IcuCollatorVersion(const std::string& locale) {
  UCollator* collator = Open(locale);
  if (!collator) return "";
  UVersionInfo version;
  ucol_getVersion(collator, version);
  ucol_close(collator);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  return text;
}

PgClientOrder::PgClientOrder(const std::vector<PgOrderSpec>& keys) {
  for (const PgOrderSpec& rule : keys) {
    Key key{rule, nullptr};
    if (rule.kind == PgOrderSpec::Kind::Icu) {
      // Only the rules the server uses: the version it recorded must be this ICU's.
      if (IcuCollatorVersion(rule.icuLocale) == rule.icuVersion && !rule.icuVersion.empty())
        key.collator = Open(rule.icuLocale);
      // Null when the versions differ, when the server recorded none or when ICU failed to open
      // the locale a second time.
      if (!key.collator) key.rule.kind = PgOrderSpec::Kind::Server;
    }
    complete_ = complete_ && key.rule.kind != PgOrderSpec::Kind::Server;
    keys_.push_back(std::move(key));
  }
}

PgClientOrder::~PgClientOrder() {
  // Keys of the other kinds hold a null collator, which ucol_close ignores.
  for (Key& key : keys_) ucol_close(key.collator);
}

PgClientOrder::PgClientOrder(PgClientOrder&& other) noexcept : keys_(std::move(other.keys_)), complete_(other.complete_) {
  other.keys_.clear();
}

PgClientOrder& PgClientOrder::operator=(PgClientOrder&& other) noexcept {
  if (this != &other) {
    for (Key& key : keys_) ucol_close(key.collator);
    keys_ = std::move(other.keys_);
    other.keys_.clear();
    complete_ = other.complete_;
  }
  return *this;
}

int PgClientOrder::Compare(std::size_t i, const Value& a, const Value& b) const {
  const Key& key = keys_[i];
  // Blanks return before the negation at the end, so the direction is worked in here: with
  // nullsLow, a blank against a value gives -1 ascending and 1 descending.
  if (!a || !b) {
    const int c = !a && !b ? 0 : !a ? -1 : 1;  // blank below every value ...
    return key.rule.nullsLow != key.rule.descending ? c : -c;  // ... or above, as the order puts it
  }
  int c = 0;
  switch (key.rule.kind) {
    case PgOrderSpec::Kind::Bytes: c = Bytes(*a, *b); break;
    case PgOrderSpec::Kind::Integer: {
      const std::int64_t x = Integer(*a), y = Integer(*b);
      c = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    case PgOrderSpec::Kind::Place: {
      const auto x = PgPlace(*a), y = PgPlace(*b);
      c = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    case PgOrderSpec::Kind::Icu: {
      UErrorCode status = U_ZERO_ERROR;
      c = ucol_strcollUTF8(key.collator, a->data(), static_cast<int32_t>(a->size()), b->data(),
                           static_cast<int32_t>(b->size()), &status);
      // A deterministic collation breaks ICU's ties by the bytes, as the server does.
      if (c == 0 && key.rule.deterministic) c = Bytes(*a, *b);
      break;
    }
    // Reached only when complete() is false, which the caller has to rule out first; the 0
    // returned then does not mean equal.
    case PgOrderSpec::Kind::Server: break;
  }
  return key.rule.descending ? -c : c;
}

}  // namespace engine
