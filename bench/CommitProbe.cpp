/*
 * Times single inserts through a table opened for this object alone; the durations gather in one
 * sample set, and the report publishes its median.
 */
#include "bench/CommitProbe.h"

#include "engine/Database.h"
#include "engine/Record.h"
#include "engine/Table.h"

namespace bench {

CommitProbe::CommitProbe(bool detail)
    : detail_(detail), table_(engine::Database::OpenAlias("DB").OpenTable(detail ? "Child.db" : "Main.db")) {}

// Defined here because the header only forward-declares engine::Table, and unique_ptr needs the
// complete type to delete it.
CommitProbe::~CommitProbe() = default;

void CommitProbe::Commit(const std::string& text) {
  const auto start = Samples::Clock::now();
  table_->Insert(detail_ ? engine::Values{text, text} : engine::Values{text});
  commits_.Add(Samples::Clock::now() - start);
}

void CommitProbe::Report(benchmark::State& state) const { state.counters["commit_us"] = commits_.Quantile(0.5); }

}  // namespace bench
