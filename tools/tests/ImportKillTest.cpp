// import killed with SIGKILL at seeded random moments, on both drivers: after every kill
// the table holds exactly what it held before (on SQLite the file passes integrity_check),
// or, when the kill came after the commit, the whole file; an import let run to its end
// adds every record of the file. Prints its counts.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "tools/tests/TransferTest.h"

namespace admin_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKills = 15;
constexpr int kLines = 60'000;
constexpr unsigned kSeed = 20240613;

class ImportKillTest : public TransferTest {
 protected:
  std::string Lines() {
    return db_->Rows("Child.db", "SELECT count(*) FROM \"Child\"").at(0).at(0).value_or("NULL");
  }
  // Each line of the file has a C_Info starting with "Kill ", so this takes out what an import
  // added and the count falls back to the one before it.
  void Forget() { db_->Exec("Child.db", "DELETE FROM \"Child\" WHERE \"C_Info\" LIKE 'Kill %'"); }
};

TEST_P(ImportKillTest, KilledAtAnyMomentLeavesTheTableAsItWasOrWhole) {
  std::string csv = "C_Name,C_Info\n";
  // The comma inside C_Info makes the quotes necessary: without them the first line would split
  // into three fields, Anna, Kill 0 and a line.
  for (int i = 0; i < kLines; ++i) csv += "Anna,\"Kill " + std::to_string(i) + ", a line\"\n";
  const std::string file = WriteCsv("lines.csv", csv).string();
  const std::vector<std::string> args{DUOGRID_ADMIN, "import", "DB", file, "--table", "Child.db"};
  const Records before = All("Child.db");
  const std::string was = Lines(), whole = std::to_string(before.size() + kLines);

  Clock::time_point began = Clock::now();
  // Run takes the arguments without the program's path, which Start below gets as args[0]. This
  // uninterrupted import gives both the time to aim the kills by and the records a complete one
  // must leave.
  ASSERT_EQ(Run(std::vector<std::string>(args.begin() + 1, args.end())).code, 0);
  const Clock::duration import = Clock::now() - began;
  const Records after = All("Child.db");
  ASSERT_EQ(after.size(), before.size() + kLines);
  Forget();

  std::mt19937 random(kSeed);
  // Delays reach a fifth beyond the measured time, so a kill can also come late: an import of 500
  // ms gives 0 to 600 ms.
  const long most = std::chrono::duration_cast<std::chrono::microseconds>(import).count() * 6 / 5;
  int kills = 0, unchanged = 0, complete = 0;
  std::cout << "seed " << kSeed << "; a whole import takes "
            << std::chrono::duration_cast<std::chrono::milliseconds>(import).count() << " ms\n";
  // Only imports that died of the signal count towards kKills; the limit of 20 * 15 = 300 runs
  // keeps the loop from going on forever.
  for (int run = 0; kills < kKills; ++run) {
    ASSERT_LT(run, 20 * kKills) << "the imports keep ending before they are killed";
    const pid_t pid = Start(args, dir_ / "import.log");
    // An import that has ended by now keeps its pid until waitpid below, so the signal can't reach
    // another process.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, most)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      ++kills;
    } else {
      ASSERT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir_ / "import.log");
    }
    if (!db_->server()) {
      ASSERT_EQ(db_->Rows("Child.db", "PRAGMA integrity_check").at(0).at(0), "ok");
    }
    const std::string lines = Lines();
    ASSERT_TRUE(lines == was || lines == whole) << lines << " lines: neither the " << was << " before nor all " << whole;
    if (lines == was) {
      ++unchanged;
      continue;
    }
    // Imports that ended by themselves come here too, so unchanged and complete together can
    // exceed kills.
    ++complete;
    EXPECT_EQ(All("Child.db"), after);
    // Without this the next import would start from a full table and its count could match neither
    // was nor whole.
    Forget();
  }
  std::cout << kills << " kills: " << unchanged << " left the table as it was, " << complete
            << " imports had committed\n";
  EXPECT_GT(unchanged, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ImportKillTest, engine::testing::BothDrivers(), engine::testing::DriverName);

}  // namespace
}  // namespace admin_test
