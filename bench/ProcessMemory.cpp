/*
 * Scans /proc/self/status for one key and scales its kilobytes to bytes.
 */
#include "bench/ProcessMemory.h"

#include <fstream>
#include <string>

namespace bench {

namespace {

// stoll skips the padding and stops at the unit: "VmRSS:  2048 kB" yields 2048, returned by
// ResidentBytes as 2097152.
std::int64_t StatusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

}  // namespace

std::int64_t ResidentBytes() { return StatusKilobytes("VmRSS") * 1024; }
std::int64_t PeakResidentBytes() { return StatusKilobytes("VmHWM") * 1024; }

}  // namespace bench
