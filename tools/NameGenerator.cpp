/*
 * Treats a name as a number in base 70, one syllable a digit, with the numbers spaced evenly by
 * step_. Writing multiplies the index by step_ and splits off the digits; reading rebuilds the
 * number and divides. Both need the same count, which fixes the length and the step.
 */
#include "tools/NameGenerator.h"

namespace admin {

namespace {

// Sorted, all of two letters: names of equal length then sort as their numbers do.
constexpr char kConsonants[] = "bdfgklmnprstvz";
constexpr char kVowels[] = "aeiou";
constexpr std::uint64_t kConsonantCount = sizeof kConsonants - 1;
constexpr std::uint64_t kVowelCount = sizeof kVowels - 1;
constexpr std::uint64_t kBase = kConsonantCount * kVowelCount;

}  // namespace

NameGenerator::NameGenerator(std::uint64_t count) : count_(count) {
  std::uint64_t space = kBase * kBase * kBase;
  while (space < count) {
    space *= kBase;
    ++syllables_;
  }
  // 1,000 names in 343,000 values give step 343; name 1 is then the digits 0, 4, 63, which spell
  // "Babuvo".
  step_ = count == 0 ? 1 : space / count;
}

void NameGenerator::Name(std::uint64_t i, std::string& out) const {
  out.assign(2 * syllables_, ' ');
  std::uint64_t value = i * step_;
  for (std::size_t s = syllables_; s-- > 0;) {
    std::uint64_t syllable = value % kBase;
    value /= kBase;
    out[2 * s] = kConsonants[syllable / kVowelCount];
    out[2 * s + 1] = kVowels[syllable % kVowelCount];
  }
  out[0] = static_cast<char>(out[0] - 'a' + 'A');
}

std::optional<std::uint64_t> NameGenerator::Index(std::string_view name) const {
  if (name.size() != 2 * syllables_) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t s = 0; s < syllables_; ++s) {
    const char consonant = static_cast<char>(name[2 * s] | 0x20), vowel = static_cast<char>(name[2 * s + 1] | 0x20);
    const std::string_view consonants(kConsonants), vowels(kVowels);
    const std::size_t c = consonants.find(consonant), v = vowels.find(vowel);
    if (c == std::string_view::npos || v == std::string_view::npos) return std::nullopt;
    value = value * kBase + c * kVowelCount + v;
  }
  // The step is rounded down, which can leave multiples of it past the last name, so the quotient
  // is checked against count_ too.
  if (value % step_ != 0 || value / step_ >= count_) return std::nullopt;
  return value / step_;
}

}  // namespace admin
