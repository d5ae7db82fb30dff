// FillPlan: what `fill` writes, record by record, and the way back from a record to its
// place: the i-th name (NameGenerator), the lines of each name ("Line 3 of Kabedo"; every
// fourth name's last line carries the name in capitals, which only a NOCASE index matches;
// the name in the middle may have a great many), in the order they are appended.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/Commands.h"
#include "tools/NameGenerator.h"

namespace admin {

class FillPlan {
 public:
  explicit FillPlan(const FillOptions& options);

  std::uint64_t masters() const { return masters_; }
  std::uint64_t Lines(std::uint64_t master) const { return master == big_ ? bigLines_ : lines_; }
  std::uint64_t Records() const;  // names and lines together
  std::uint64_t LinesBefore(std::uint64_t master) const;  // of the masters before this one

  void Name(std::uint64_t master, std::string& out) const { names_.Name(master, out); }
  // The fields of line `line` (from 0) of the master whose name is `name`.
  void LineName(std::uint64_t master, std::uint64_t line, const std::string& name, std::string& out) const;
  void LineInfo(std::uint64_t line, const std::string& name, std::string& out) const;

  std::optional<std::uint64_t> MasterOf(std::string_view name) const { return names_.Index(name); }
  // For a line of this plan: its master and the number of its lines up to it; else nothing.
  struct Place {
    std::uint64_t master;
    std::uint64_t linesDone;
  };
  std::optional<Place> PlaceOf(std::string_view lineName, std::string_view info) const;

 private:
  std::uint64_t masters_;
  std::uint64_t lines_;
  std::uint64_t big_;  // the master with bigLines_, or masters_ for none
  std::uint64_t bigLines_;
  NameGenerator names_;
};

}  // namespace admin
