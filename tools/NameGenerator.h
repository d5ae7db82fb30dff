// NameGenerator: the i-th of n generated names, such as "Kabedo" or "Tulimasa":
// pronounceable, unique even without regard to case, and increasing with i in both
// binary and NOCASE order, so that a fill appends at the end of every index.
// The same n always gives the same names.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace admin {

class NameGenerator {
 public:
  explicit NameGenerator(std::uint64_t count);

  // Writes the name into `out` (reusing its buffer); i < count.
  void Name(std::uint64_t i, std::string& out) const;
  // The i whose name this is, read without regard to case; nothing for any other text.
  std::optional<std::uint64_t> Index(std::string_view name) const;

 private:
  std::uint64_t count_;
  std::size_t syllables_ = 3;
  std::uint64_t step_ = 1;  // spreads the names over the whole space of that length
};

}  // namespace admin
