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

// Where a fill of a plan starts: names [0, names) are there, and so are the lines of the
// masters before `linesMaster` and the first `linesDone` lines of that one.
struct FillStart {
  std::uint64_t names = 0;
  std::uint64_t linesMaster = 0;
  std::uint64_t linesDone = 0;
};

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

  std::uint64_t RecordsBefore(const FillStart& start) const {
    return start.names + LinesBefore(start.linesMaster) + start.linesDone;
  }
  // Every record of the plan is there already: the same fill was run before and finished.
  bool Done(const FillStart& start) const { return Records() > 0 && RecordsBefore(start) == Records(); }
  // What fill says then, naming where the tables are; it is no failure.
  std::string DoneText(const std::string& place) const;
  // Every record still to come from `start`, in the order a fill appends them: name(text)
  // for a name, line(name, info) for a line, and done(n) after each with the records so far.
  template <class OnName, class OnLine, class OnDone>
  void Walk(const FillStart& start, OnName&& name, OnLine&& line, OnDone&& done) const {
    std::uint64_t count = RecordsBefore(start);
    std::string master, lineName, info;
    for (std::uint64_t i = start.linesMaster; i < masters_; ++i) {
      Name(i, master);
      if (i >= start.names) name(master);
      for (std::uint64_t j = i == start.linesMaster ? start.linesDone : 0; j < Lines(i); ++j) {
        LineName(i, j, master, lineName);
        LineInfo(j, master, info);
        line(lineName, info);
        done(++count);
      }
      done(++count);
    }
  }

 private:
  std::uint64_t masters_;
  std::uint64_t lines_;
  std::uint64_t big_;  // the master with bigLines_, or masters_ for none
  std::uint64_t bigLines_;
  NameGenerator names_;
};

}  // namespace admin
