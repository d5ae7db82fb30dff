// RelayCounts: what the counting relay in front of a benchmark's server (PgRelay.cpp)
// has seen, read from the file it keeps its counters in (DUOGRID_BENCH_RELAY_COUNTS):
// the client's statements (a simple Query or an Execute each), its Parse, Bind and Sync
// messages, and the round trips (each time the server answered after the client had
// sent). The relay counts a message before it passes it on, so once a client has its
// answer the counts of the exchange are there. Both stacks of a benchmark go through the
// same relay and are counted the same way.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

namespace bench {

struct RelayCounters {
  std::atomic<std::uint64_t> queries, parses, binds, executes, syncs, roundTrips;
};

struct RelayCounts {
  std::uint64_t statements = 0, parses = 0, binds = 0, syncs = 0, roundTrips = 0;
  RelayCounts operator-(const RelayCounts& earlier) const {
    return {statements - earlier.statements, parses - earlier.parses, binds - earlier.binds, syncs - earlier.syncs,
            roundTrips - earlier.roundTrips};
  }
  // The relay's counters now; nothing when no relay is named (DUOGRID_BENCH_RELAY_COUNTS).
  static std::optional<RelayCounts> Now();
};

}  // namespace bench
