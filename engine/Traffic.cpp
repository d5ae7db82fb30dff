/*
 * Adds counts to per-thread totals that are never reset.
 */
#include "engine/Traffic.h"

namespace engine {

namespace {
thread_local Traffic counted;
}  // namespace

// A copy, so later counting leaves it unchanged.
Traffic ThreadTraffic() { return counted; }

void CountTraffic(std::uint64_t statements, std::uint64_t roundTrips) {
  counted.statements += statements;
  counted.roundTrips += roundTrips;
}

}  // namespace engine
