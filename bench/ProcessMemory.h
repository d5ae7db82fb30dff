// ProcessMemory: this process's resident memory as the kernel counts it
// (/proc/self/status): now (VmRSS) and at its peak so far (VmHWM), in bytes.
#pragma once
#include <cstdint>

namespace bench {

std::int64_t ResidentBytes();      // VmRSS
std::int64_t PeakResidentBytes();  // VmHWM

}  // namespace bench
