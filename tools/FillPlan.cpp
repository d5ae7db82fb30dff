/*
 * Computes a fill's records from its options alone, so a stopped fill can be resumed by
 * recognising what is already stored. LinesBefore turns a master into a count of lines, LineName
 * and LineInfo build a line's two fields, and PlaceOf reverses them by building the text again and
 * comparing.
 */
#include "tools/FillPlan.h"

#include <charconv>

#include "tools/Progress.h"

namespace admin {

namespace {

constexpr std::string_view kLine = "Line ";
constexpr std::string_view kOf = " of ";

}  // namespace

FillPlan::FillPlan(const FillOptions& options)
    : masters_(options.masters),
      lines_(options.detailsPerMaster),
      big_(options.bigMasterDetails > 0 ? options.masters / 2 : options.masters),
      bigLines_(options.bigMasterDetails),
      names_(options.masters) {}

std::string FillPlan::DoneText(const std::string& place) const {
  return "All " + Thousands(masters_) + " names of this fill and their lines are in " + place +
         " already (the same fill ran before); nothing was added";
}

std::uint64_t FillPlan::Records() const { return masters_ + LinesBefore(masters_); }

// With 5 masters of 3 lines and a big one of 10, big_ is 2, and LinesBefore(3) is 9 + 7 = 16. If
// bigLines_ is below lines_, the unsigned difference wraps, and the sum wraps back to the right
// total.
std::uint64_t FillPlan::LinesBefore(std::uint64_t master) const {
  return master * lines_ + (big_ < master ? bigLines_ - lines_ : 0);
}

void FillPlan::LineName(std::uint64_t master, std::uint64_t line, const std::string& name, std::string& out) const {
  out = name;
  if (master % 4 == 1 && line + 1 == Lines(master))
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void FillPlan::LineInfo(std::uint64_t line, const std::string& name, std::string& out) const {
  out.assign(kLine);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, line + 1).ptr;
  out.append(digits, end).append(kOf).append(name);
}

std::optional<FillPlan::Place> FillPlan::PlaceOf(std::string_view lineName, std::string_view info) const {
  const std::optional<std::uint64_t> master = MasterOf(lineName);
  if (!master || info.substr(0, kLine.size()) != kLine) return std::nullopt;
  std::uint64_t number = 0;
  const char* begin = info.data() + kLine.size();
  auto [end, error] = std::from_chars(begin, info.data() + info.size(), number);
  if (error != std::errc() || number == 0 || number > Lines(*master)) return std::nullopt;
  std::string name, expected;
  Name(*master, name);
  LineInfo(number - 1, name, expected);
  if (info != expected) return std::nullopt;
  return Place{*master, number};
}

}  // namespace admin
