// fill: counts, unique names, lines that differ from their name only in letter case,
// the one big master, the same records for the same arguments whatever the batches, a
// stopped fill finished by the next, and progress shown on a terminal only.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

using FillTest = AdminTest;

TEST_F(FillTest, MakesMissingTablesAndFillsThemAsAsked) {
  const fs::path folder = MakeAlias("DB");
  RunResult r = Run({"fill", "DB", "--masters", "50", "--details-per-master", "3", "--big-master-details", "40"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress when stderr is not a terminal";
  const fs::path main = folder / "Main.db", child = folder / "Child.db";

  EXPECT_EQ(QueryOne(main, "SELECT count(*) FROM Main"), "50");
  EXPECT_EQ(QueryOne(main, "SELECT count(DISTINCT lower(M_Name)) FROM Main"), "50");
  EXPECT_EQ(QueryOne(main, "SELECT max(length(M_Name)) <= 30 AND min(length(M_Name)) > 0 FROM Main"), "1");
  EXPECT_EQ(QueryOne(child, "SELECT count(*) FROM Child"), std::to_string(49 * 3 + 40));
  EXPECT_EQ(QueryOne(child, "SELECT max(length(C_Info)) <= 80 FROM Child"), "1");

  // Lines per name under the NOCASE index: 3 each, 40 for the one in the middle.
  Rows perMaster = Query(main,
                         "SELECT (SELECT count(*) FROM other.Child WHERE C_Name = M_Name COLLATE NOCASE) AS n, "
                         "count(*) FROM Main GROUP BY n ORDER BY n",
                         child);
  EXPECT_EQ(perMaster, (Rows{{"3", "49"}, {"40", "1"}}));
  EXPECT_EQ(QueryOne(main, "SELECT (SELECT count(*) FROM other.Child WHERE C_Name = M_Name COLLATE NOCASE) "
                           "FROM Main ORDER BY M_Name LIMIT 1 OFFSET 25", child),
            "40");

  // Every fourth name (from the second) has one line written in capitals.
  EXPECT_EQ(QueryOne(child, "SELECT count(*) FROM Child WHERE C_Name NOT IN (SELECT M_Name FROM other.Main)", main),
            "13");
  EXPECT_EQ(QueryOne(child, "SELECT count(*) FROM Child WHERE C_Name = upper(C_Name)"), "13");
  EXPECT_EQ(QueryOne(child, "SELECT count(*) FROM Child WHERE C_Name COLLATE NOCASE NOT IN (SELECT M_Name FROM other.Main)",
                     main),
            "0");

  // Inserted in index order: the rowid order is the name order.
  EXPECT_EQ(QueryOne(main, "SELECT count(*) FROM Main a JOIN Main b ON b.rowid = a.rowid + 1 WHERE b.M_Name <= a.M_Name"),
            "0");

  EXPECT_EQ(QueryOne(child, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryOne(child, "PRAGMA journal_mode"), "wal");
  EXPECT_FALSE(fs::exists(folder / "Child.db-wal") && fs::file_size(folder / "Child.db-wal") > 0);
  RunResult check = Run({"check", "DB"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

TEST_F(FillTest, SameArgumentsGiveTheSameRecordsWhateverTheBatches) {
  const fs::path a = MakeAlias("A"), b = MakeAlias("B");
  ASSERT_EQ(Run({"fill", "A", "--masters", "300", "--details-per-master", "2"}).code, 0);
  ASSERT_EQ(Run({"demo", "B", "--empty"}).code, 0);
  ASSERT_EQ(Run({"fill", "B", "--masters", "300", "--details-per-master", "2", "--batch-records", "7"}).code, 0);
  const Rows records = TableRecords(a);
  EXPECT_EQ(records.size(), 900u);
  EXPECT_EQ(records, TableRecords(b));
}

// A fill stopped between two commits leaves a prefix of its names and a prefix of its
// lines, the lines never ahead of their names; the same fill run again finishes it.
TEST_F(FillTest, AStoppedFillIsFinishedByTheNextWithTheSameRecords) {
  const std::vector<std::string> args = {"--masters", "40", "--details-per-master", "3", "--big-master-details", "25"};
  auto fill = [&](const std::string& alias) {
    std::vector<std::string> command = {"fill", alias};
    command.insert(command.end(), args.begin(), args.end());
    return Run(command);
  };
  const fs::path reference = MakeAlias("Ref");
  ASSERT_EQ(fill("Ref").code, 0);
  const Rows expected = TableRecords(reference);
  // 40 names, then 39 * 3 + 25 = 142 lines; name 20 is the big one, its lines are 61..85.
  struct Cut {
    int names, lines;
  } cuts[] = {{40, 141}, {40, 0}, {1, 0}, {1, 3}, {21, 70}, {21, 85}, {22, 85}, {30, 60}, {40, 120}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE("kept " + std::to_string(cut.names) + " names and " + std::to_string(cut.lines) + " lines");
    const fs::path folder = MakeAlias("Cut");
    ASSERT_EQ(fill("Cut").code, 0);
    Exec(folder / "Main.db", "DELETE FROM Main WHERE rowid > " + std::to_string(cut.names));
    Exec(folder / "Child.db", "DELETE FROM Child WHERE rowid > " + std::to_string(cut.lines));
    RunResult r = fill("Cut");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Going on with the fill that stopped after " + std::to_string(cut.names) + " of its names"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(TableRecords(folder), expected);
    fs::remove_all(folder);
  }
}

TEST_F(FillTest, OtherRecordsAreKeptAndANameOfTheFillOutOfPlaceStopsIt) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  ASSERT_EQ(Run({"fill", "DB", "--masters", "30", "--details-per-master", "2"}).code, 0);
  EXPECT_EQ(QueryOne(folder / "Main.db", "SELECT count(*) FROM Main WHERE M_Name IN ('Anna', 'Eva')"), "2");
  EXPECT_EQ(QueryOne(folder / "Child.db", "SELECT count(*) FROM Child"), std::to_string(7 + 60));

  // Only the fill's sixth name is there: the first five would be added before it.
  const fs::path other = MakeAlias("Other");
  ASSERT_EQ(Run({"demo", "Other", "--empty"}).code, 0);
  const std::string sixth = QueryOne(folder / "Main.db", "SELECT M_Name FROM Main WHERE rowid = 5 + 6");
  Exec(other / "Main.db", "INSERT INTO Main VALUES ('" + sixth + "')");
  RunResult r = Run({"fill", "Other", "--masters", "30", "--details-per-master", "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the name " + sixth + " is in"), std::string::npos) << r.err;
  EXPECT_EQ(QueryOne(other / "Main.db", "SELECT count(*) FROM Main"), "1");
  EXPECT_EQ(QueryOne(other / "Child.db", "SELECT count(*) FROM Child"), "0");
}

// On a terminal, fill keeps one line up to date: a bar, the share, the rate, the time left.
TEST_F(FillTest, ProgressIsShownOnATerminal) {
  MakeAlias("DB");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(DUOGRID_ADMIN, DUOGRID_ADMIN, "fill", "DB", "--masters", "40000", "--details-per-master", "10",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 60'000) <= 0) break;
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child is gone
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("\r[#"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 440,000 records, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" a second, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Added 40000 names"), std::string::npos) << shown;
}

// The same fill once more is no failure: it says that all is there and adds nothing.
TEST_F(FillTest, TheSameFillAgainSaysItIsDoneAndChangesNothing) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"fill", "DB", "--masters", "20", "--details-per-master", "2"}).code, 0);
  RunResult r = Run({"fill", "DB", "--masters", "20", "--details-per-master", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "All 20 names of this fill and their lines are in " + folder.string() +
                       " already (the same fill ran before); nothing was added\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(QueryOne(folder / "Main.db", "SELECT count(*) FROM Main"), "20");
  EXPECT_EQ(QueryOne(folder / "Child.db", "SELECT count(*) FROM Child"), "40");
}

TEST_F(FillTest, TablesWithoutTheDemoFieldsAreRefused) {
  const fs::path folder = MakeAlias("DB");
  Exec(folder / "Main.db", "CREATE TABLE Main (Name TEXT)");
  Exec(folder / "Child.db", "CREATE TABLE Child (C_Name TEXT, C_Info TEXT)");
  RunResult r = Run({"fill", "DB", "--masters", "5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("M_Name"), std::string::npos) << r.err;
  EXPECT_EQ(QueryOne(folder / "Child.db", "SELECT count(*) FROM Child"), "0");
}

}  // namespace
}  // namespace admin_test
