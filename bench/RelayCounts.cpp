#include "bench/RelayCounts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace bench {

namespace {

// The relay's file, mapped once; nullptr when no relay is named or it cannot be read.
const RelayCounters* Mapped() {
  static const RelayCounters* counters = [] () -> const RelayCounters* {
    const char* path = std::getenv("DUOGRID_BENCH_RELAY_COUNTS");
    if (!path || !*path) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* at = ::mmap(nullptr, sizeof(RelayCounters), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<const RelayCounters*>(at);
  }();
  return counters;
}

}  // namespace

std::optional<RelayCounts> RelayCounts::Now() {
  const RelayCounters* c = Mapped();
  if (!c) return std::nullopt;
  return RelayCounts{c->queries.load() + c->executes.load(), c->parses.load(), c->binds.load(), c->syncs.load(),
                     c->roundTrips.load()};
}

}  // namespace bench
