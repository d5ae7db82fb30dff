#include "data/Teardown.h"

#include <atomic>

namespace data {

namespace {
std::atomic<std::uint64_t> swallowed{0};  // destructors may run on a background thread's objects too
}  // namespace

std::uint64_t SwallowedFailures() { return swallowed.load(); }
void CountSwallowedFailure() { ++swallowed; }

}  // namespace data
