// How many statements this thread's database calls have run, and in how many round trips
// to the database: a server's statements sent together (a pipeline) share one trip; on
// SQLite each statement is a trip of its own (a call into the library). Counted per
// thread, so that a reader in the background does not count towards a user's action.
// For tests and benchmarks, which take the difference over an action.
#pragma once
#include <cstdint>

namespace engine {

struct Traffic {
  std::uint64_t statements = 0;
  std::uint64_t roundTrips = 0;
  bool operator==(const Traffic&) const = default;
  Traffic operator-(const Traffic& earlier) const {
    return {statements - earlier.statements, roundTrips - earlier.roundTrips};
  }
};

Traffic ThreadTraffic();
void CountTraffic(std::uint64_t statements, std::uint64_t roundTrips);  // for the drivers

}  // namespace engine
