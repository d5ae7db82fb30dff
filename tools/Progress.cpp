/*
 * Formats counts and times and redraws a status line in place on stderr. Two limits keep it cheap:
 * Update passes on few of its calls, and Draw returns early when the last drawing is under 100 ms
 * old.
 */
#include "tools/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace admin {

namespace {

// Rounds to whole seconds first, so 59.6 becomes "1 min 0 s". From an hour on the seconds are
// dropped: 3,725 gives "1 h 2 min".
std::string Duration(double seconds) {
  const auto s = static_cast<std::uint64_t>(seconds + 0.5);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

std::string Thousands(std::uint64_t n) {
  std::string digits = std::to_string(n), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

Progress::Progress(std::string unit, std::uint64_t total, std::uint64_t done)
    : unit_(std::move(unit)), total_(total), first_(done), shown_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::Draw(std::uint64_t done) {
  const auto now = std::chrono::steady_clock::now();
  if (now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double share = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
  // Only work since first_ counts: going on at 9,000 of 10,000 and reaching 9,500 after 2 s is 250
  // a second, which leaves 2 s.
  const double rate = seconds > 0 ? static_cast<double>(done - first_) / seconds : 0;
  constexpr int kWidth = 24;
  const int filled = static_cast<int>(share * kWidth);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') + std::string(kWidth - filled, '-');
  const std::string left = rate > 0 ? Duration(static_cast<double>(total_ - done) / rate) + " left" : "";
  // The closing escape erases what remains of a longer line drawn before.
  std::fprintf(stderr, "\r[%s] %3d%%  %s of %s %s, %s a second, %s\033[K", bar.c_str(), static_cast<int>(share * 100),
               Thousands(done).c_str(), Thousands(total_).c_str(), unit_.c_str(),
               Thousands(static_cast<std::uint64_t>(rate)).c_str(), left.c_str());
  std::fflush(stderr);
}

}  // namespace admin
