// Progress: the one line a long command keeps rewriting on the terminal: a bar, the share
// done, how many of how many, the rate and the time left. When stderr is not a terminal
// it shows nothing at all, so that logs and pipes get only the command's report.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace admin {

class Progress {
 public:
  Progress(std::string unit, std::uint64_t total, std::uint64_t done = 0);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Cheap enough for every record: it looks at the clock once in 4096 calls.
  void Update(std::uint64_t done) {
    if (shown_ && (++calls_ & 4095) == 0) Draw(done);
  }

 private:
  void Draw(std::uint64_t done);
  std::string unit_;
  std::uint64_t total_;
  std::uint64_t first_;  // done when the command started (a fill that goes on)
  bool shown_;
  std::uint64_t calls_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_ = start_;
};

// 1234567 as "1,234,567".
std::string Thousands(std::uint64_t n);

}  // namespace admin
