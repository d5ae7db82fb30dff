// Ending things never throws. A destructor, and a link or a data source that leaves,
// swallows what fails below it (a read of a damaged file, a lost connection, a link's
// own hook) and counts it here, so that a test can tell a failure swallowed from none.
#pragma once
#include <cstdint>

namespace data {

std::uint64_t SwallowedFailures();  // since the process started
void CountSwallowedFailure();

// Runs `step`; whatever it throws is swallowed and counted.
template <class Step>
void Quietly(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
    CountSwallowedFailure();
  }
}

}  // namespace data
