// CommitProbe: the commit's own cost, measured beside an append benchmark in the same
// loop so that both meet the same disk load: a record inserted and committed through an
// engine connection of its own to the same table (as an append's post ends in one
// commit). Fixture::Restore removes its records with the benchmark's.
#pragma once
#include <memory>
#include <string>

#include "bench/Samples.h"

namespace engine {
class Table;
}

namespace bench {

class CommitProbe {
 public:
  // The fixture's alias file must be in use. detail: a line (two fields), else a master.
  explicit CommitProbe(bool detail);
  ~CommitProbe();
  CommitProbe(const CommitProbe&) = delete;
  CommitProbe& operator=(const CommitProbe&) = delete;

  void Commit(const std::string& text);  // one insert, timed
  // Sets the counter commit_us: the median commit, beside the append's own figures.
  void Report(benchmark::State& state) const;

 private:
  bool detail_;
  std::unique_ptr<engine::Table> table_;
  Samples commits_;
};

}  // namespace bench
