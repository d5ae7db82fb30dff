// fill killed with SIGKILL at seeded random moments, again and again: after every kill
// both files pass integrity_check and no line is without its name; the next fill goes
// on from there, and each fill that gets to its end leaves exactly the records of one
// never stopped. Prints its counts as it goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 60;
constexpr unsigned kSeed = 20240612;

class FillKillTest : public AdminTest {
 protected:
  std::vector<std::string> FillArgs(const std::string& alias) const {
    return {DUOGRID_ADMIN, "fill", alias, "--masters", "3000", "--details-per-master", "8",
            "--big-master-details", "5000", "--batch-records", "500"};
  }

  // Lines whose C_Name matches no name of Main, without regard to case as the link does.
  std::string LinesWithoutName(const fs::path& folder) {
    return QueryOne(folder / "Child.db",
                    "SELECT count(*) FROM Child WHERE C_Name COLLATE NOCASE NOT IN (SELECT M_Name FROM other.Main)",
                    folder / "Main.db");
  }
};

TEST_F(FillKillTest, KilledAtRandomMomentsNeverLeavesALineWithoutItsName) {
  const fs::path reference = MakeAlias("Ref");
  const Clock::time_point began = Clock::now();
  const std::vector<std::string> args = FillArgs("Ref");
  ASSERT_EQ(Run(std::vector<std::string>(args.begin() + 1, args.end())).code, 0);
  const Rows expected = TableRecords(reference);

  const fs::path folder = MakeAlias("DB");
  std::mt19937 random(kSeed);
  // Kills land within a whole fill's time, as the last fill from nothing took it: the
  // machine's load may change while the test runs, and kills must keep landing.
  auto delayWithin = [&random](Clock::duration fill) {
    const long most = std::chrono::duration_cast<std::chrono::microseconds>(fill).count() * 6 / 5;
    return std::chrono::microseconds(std::uniform_int_distribution<long>(0, std::max(most, 1L))(random));
  };
  Clock::duration wholeFill = Clock::now() - began;
  int kills = 0, finished = 0, runs = 0;
  std::cout << "seed " << kSeed << "; a whole fill takes "
            << std::chrono::duration_cast<std::chrono::milliseconds>(wholeFill).count() << " ms\n";
  while (kills < kKills) {
    ASSERT_LT(++runs, 20 * kKills) << "the fills keep ending before they are killed";
    const bool fromNothing = !fs::exists(folder / "Main.db");
    const Clock::time_point started = Clock::now();
    const pid_t pid = Start(FillArgs("DB"), dir_ / "fill.log");
    std::this_thread::sleep_for(delayWithin(wholeFill));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status);
    if (!killed) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir_ / "fill.log");
      if (fromNothing) wholeFill = Clock::now() - started;
    }
    if (!fs::exists(folder / "Main.db") || !fs::exists(folder / "Child.db")) {
      ++kills;
      continue;  // stopped while making the empty tables
    }
    ASSERT_EQ(QueryOne(folder / "Main.db", "PRAGMA integrity_check"), "ok");
    ASSERT_EQ(QueryOne(folder / "Child.db", "PRAGMA integrity_check"), "ok");
    const std::string orphans = LinesWithoutName(folder);
    const std::string names = QueryOne(folder / "Main.db", "SELECT count(*) FROM Main");
    const std::string lines = QueryOne(folder / "Child.db", "SELECT count(*) FROM Child");
    if (killed) ++kills;
    std::cout << (killed ? "killed: " : "ended:  ") << names << " names, " << lines << " lines, " << orphans
              << " lines without their name\n";
    ASSERT_EQ(orphans, "0");
    const bool complete = !killed || (names == "3000" && lines == std::to_string(expected.size() - 3000));
    if (!complete) continue;
    EXPECT_EQ(TableRecords(folder), expected) << "a fill that got to its end";
    ++finished;
    fs::remove_all(folder);  // start again from nothing
    fs::create_directories(folder);
  }
  std::cout << kills << " kills, " << finished << " fills got to their end, each with the records of one never stopped\n";
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace admin_test
