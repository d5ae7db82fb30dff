// check: a table of broken set-ups, each with what check must say about it. Every
// case starts from an alias whose tables are made by hand with SQLite.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/tests/support/DamagedPage.h"
#include "engine/tests/support/SqlFile.h"
#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

// The schema that draws no warning. kOlderMain differs from it only in the missing COLLATE NOCASE,
// by which its key takes "anna" and "Anna" for two names; check warns of that but still exits with
// 0.
const char* const kMain = "CREATE TABLE Main (M_Name VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY)";
const char* const kOlderMain = "CREATE TABLE Main (M_Name VARCHAR(30) NOT NULL PRIMARY KEY)";
const char* const kChild = "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80))";
const char* const kIndex = "CREATE INDEX indC_Name ON Child (C_Name COLLATE NOCASE)";

// The cases below fill this struct by position, so a new field belongs at the end with a default,
// as fixedByItsFixes has.
struct Case {
  std::string label;
  std::optional<std::string> mainSql;   // nullopt: no Main.db
  std::optional<std::string> childSql;  // nullopt: no Child.db
  int code;
  std::vector<std::string> lines;        // each must be in stdout
  std::vector<std::string> absentLines;  // none may be
  std::vector<std::string> named;        // each must be in stderr
  bool fixedByItsFixes = false;          // running the fix lines makes check pass
};

// Lets GoogleTest name a failed case by its label and not by a dump of the struct's bytes. It is
// found by argument type, so it has to stay in the namespace of Case.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.label; }

class CheckTest : public AdminTest, public ::testing::WithParamInterface<Case> {};

// The commands among the fix lines (each once, in order), not the advice.
std::vector<std::string> FixCommands(const std::string& out) {
  std::vector<std::string> commands;
  std::istringstream lines(out);
  const std::string prefix = "         fix: ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string fix = line.substr(prefix.size());
    // Three spaces mark the explanation, so a parenthesis after a single space, as in "ON Child
    // (C_Name)", stays in the command. Without an explanation find gives npos, and the whole text
    // is kept.
    fix = fix.substr(0, fix.find("   ("));  // the explanation after a command
    // Advice in plain words starts with neither program name and is dropped. A command printed
    // under two findings is kept once: run a second time, one that creates a file or an index
    // could fail, and the caller asserts exit code 0.
    if ((fix.rfind("sqlite3 ", 0) == 0 || fix.rfind("duogrid-admin ", 0) == 0) &&
        std::find(commands.begin(), commands.end(), fix) == commands.end())
      commands.push_back(fix);
  }
  return commands;
}

// Builds the tables of the case, runs check and compares its report, then tests the form of the
// report. Where the case promises it, the printed fixes are run and check has to pass afterwards.
TEST_P(CheckTest, ReportsWhatTheProgramWouldMissWithTheFix) {
  const Case& c = GetParam();
  const fs::path folder = MakeAlias("DB");
  if (c.mainSql) Exec(folder / "Main.db", *c.mainSql);
  if (c.childSql) Exec(folder / "Child.db", *c.childSql);

  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, c.code) << r.out << r.err;
  for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  for (const std::string& line : c.absentLines) EXPECT_EQ(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  for (const std::string& what : c.named) EXPECT_NE(r.err.find(what), std::string::npos) << what << " in\n" << r.err;
  if (c.code == 0) {
    // Exit code 0 still allows warnings; what it rules out is a MISSING line.
    EXPECT_EQ(r.out.find("MISSING"), std::string::npos) << r.out;
  }
  // Every MISSING or FAILED line is followed by its fix on a line of its own.
  std::istringstream lines(r.out);
  std::string line, previous;
  for (; std::getline(lines, line); previous = line) {
    if (previous.rfind("MISSING", 0) == 0 || previous.rfind("FAILED", 0) == 0) {
      EXPECT_EQ(line.rfind("         fix: ", 0), 0u) << "no fix under: " << previous;
    }
  }
  // The loop judges a finding by the line after it, so it cannot see one on the very last line.
  // After the loop, previous holds that last line.
  EXPECT_FALSE(previous.rfind("MISSING", 0) == 0 || previous.rfind("FAILED", 0) == 0) << previous;

  // Cases whose fix is only advice, or that need none, end here.
  if (!c.fixedByItsFixes) return;
  const std::vector<std::string> commands = FixCommands(r.out);
  ASSERT_FALSE(commands.empty()) << r.out;
  for (const std::string& command : commands) {
    // Run through bash exactly as printed, so the quoting in the fix is tested as well. RunShell
    // puts the built duogrid-admin first on PATH; the fixes that begin with sqlite3 need that
    // program to be installed.
    RunResult fixed = RunShell(command);
    ASSERT_EQ(fixed.code, 0) << command << "\n" << fixed.err;
  }
  RunResult again = Run({"check", "DB"});
  EXPECT_EQ(again.code, 0) << "after the fixes\n" << again.out << again.err;
  // Stricter than the exit code: the case of the older schema starts with code 0 and a warning, so
  // for it only the vanished warning proves that the fix worked.
  EXPECT_EQ(again.out.find("warning"), std::string::npos) << "after the fixes\n" << again.out;
}

// The status word is padded to nine columns, the same width as the indent before "fix: ". These
// are std::string, unlike the SQL texts above, so that kOkOver + "byName" can join them.
const std::string kOkIndex = "ok       index indC_Name in Child.db";
const std::string kNoIndex = "MISSING  index indC_Name in Child.db";
const std::string kOkOver = "ok       an index over C_Name in Child.db: ";
const std::string kNoOver = "MISSING  an index over C_Name in Child.db";

// Two demands on indexes are told apart: one named indC_Name, and one that is usable over C_Name.
// An index byName on C_Name meets only the second, a descending indC_Name only the first, and an
// expression or partial index neither. An index on C_Name and C_Info meets both, as C_Name leads
// it. Cases with only warnings expect exit code 0. Each case lists just the lines that matter to
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTest,
    ::testing::Values(
        Case{"good", kMain, std::string(kChild) + ";" + kIndex, 0,
             {"ok       alias DB", "ok       table Main.db opens", "ok       table Child.db opens",
              "ok       field M_Name in Main.db", "ok       field C_Name in Child.db", "ok       field C_Info in Child.db",
              kOkIndex, kOkOver + "indC_Name (C_Name)"},
             {"FAILED", "warning"}, {}},
        Case{"Main.db missing", std::nullopt, std::string(kChild) + ";" + kIndex, 1,
             {"FAILED   table Main.db", "skipped  field M_Name in Main.db", "ok       table Child.db opens", kOkIndex},
             {}, {"table Main.db"}, true},
        Case{"no field M_Name", "CREATE TABLE Main (Name VARCHAR(30))", std::string(kChild) + ";" + kIndex, 1,
             {"MISSING  field M_Name in Main.db"}, {}, {"field M_Name in Main.db"}, true},
        Case{"no field C_Info", kMain, "CREATE TABLE Child (C_Name TEXT); " + std::string(kIndex), 1,
             {"MISSING  field C_Info in Child.db", "ok       field C_Name in Child.db"}, {}, {"field C_Info"}, true},
        Case{"no index at all", kMain, kChild, 1, {kNoIndex, kNoOver}, {}, {"index indC_Name", "an index over C_Name"}, true},
        Case{"index over C_Name under another name", kMain,
             std::string(kChild) + "; CREATE INDEX byName ON Child (C_Name COLLATE NOCASE)", 1,
             {kNoIndex, kOkOver + "byName"}, {kNoOver}, {"index indC_Name in Child.db"}, true},
        Case{"descending index only", kMain,
             std::string(kChild) + "; CREATE INDEX indC_Name ON Child (C_Name COLLATE NOCASE DESC)", 1,
             {kOkIndex, kNoOver}, {}, {"an index over C_Name"}, true},
        Case{"expression index only", kMain, std::string(kChild) + "; CREATE INDEX indC_Name ON Child (lower(C_Name))", 1,
             {"FAILED   index indC_Name in Child.db", kNoOver}, {}, {"index indC_Name"}, true},
        Case{"partial index only", kMain,
             std::string(kChild) + "; CREATE INDEX indC_Name ON Child (C_Name) WHERE C_Name IS NOT NULL", 1,
             {"FAILED   index indC_Name in Child.db", kNoOver}, {}, {"index indC_Name", "an index over C_Name"}, true},
        Case{"compound index led by C_Name", kMain,
             std::string(kChild) + "; CREATE INDEX indC_Name ON Child (C_Name, C_Info)", 0,
             {kOkIndex, kOkOver + "indC_Name (C_Name;C_Info)"}, {}, {}},
        Case{"exact index preferred to an earlier compound one", kMain,
             std::string(kChild) + "; CREATE INDEX byBoth ON Child (C_Name, C_Info); " + kIndex, 0,
             {kOkOver + "indC_Name (C_Name)"}, {"byBoth"}, {}},
        Case{"names in other letter case", "CREATE TABLE Main (m_name TEXT)",
             "CREATE TABLE Child (c_name TEXT, c_info TEXT); CREATE INDEX indc_name ON Child (c_name)", 0,
             {"ok       field M_Name in Main.db", kOkIndex, kOkOver + "indc_name (c_name)"}, {}, {}},
        Case{"Child.db holds another table", kMain, "CREATE TABLE Other (C_Name TEXT)", 1,
             {"FAILED   table Child.db", "skipped  field C_Name in Child.db", "skipped  index indC_Name"}, {},
             {"table Child.db"}, true},
        Case{"required field the program does not fill", "CREATE TABLE Main (M_Name TEXT, Born TEXT NOT NULL)",
             std::string(kChild) + ";" + kIndex, 0, {"warning  field Born in Main.db is required"}, {}, {}},
        Case{"both tables missing", std::nullopt, std::nullopt, 1,
             {"FAILED   table Main.db", "FAILED   table Child.db", "fix: duogrid-admin demo DB"}, {}, {}, true},
        Case{"older schema whose key tells letter case apart", kOlderMain, std::string(kChild) + ";" + kIndex, 0,
             {"warning  the key M_Name in Main.db tells \"anna\" and \"Anna\" apart"}, {"FAILED", "MISSING"}, {}, true},
        Case{"M_Name is the rowid", "CREATE TABLE Main (M_Name INTEGER PRIMARY KEY)", std::string(kChild) + ";" + kIndex,
             0, {"warning  field M_Name in Main.db is the table's INTEGER PRIMARY KEY, which holds whole numbers only"},
             {}, {}, true},
        Case{"a STRICT table with a number field", kMain,
             "CREATE TABLE Child (C_Name TEXT, C_Info INTEGER) STRICT;" + std::string(kIndex), 0,
             {"warning  field C_Info in Child.db is INTEGER in a STRICT table, which holds no text"}, {}, {}},
        Case{"a STRICT table of text", kMain, "CREATE TABLE Child (C_Name TEXT, C_Info ANY) STRICT;" + std::string(kIndex),
             0, {kOkIndex}, {"warning"}, {}}),
    [](const ::testing::TestParamInfo<Case>& param) {
      // Test names may hold only letters, digits and underscores: "Main.db missing" becomes
      // "Main_db_missing". Two labels that differ only in other signs would collide. The cast is
      // needed because isalnum is undefined for a negative char.
      std::string name;
      for (char ch : param.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

using CheckAliasTest = AdminTest;

// Two ways to fail before a table is looked at: first there is no alias file at all, then the
// alias exists but its folder was removed behind its back. The second fix chains two commands,
// since alias set makes the folder again and demo then fills it.
TEST_F(CheckAliasTest, AliasThatDoesNotResolveStopsTheCheck) {
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("FAILED   alias DB: Unknown alias: DB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fix: duogrid-admin alias set DB --path FOLDER"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped  tables"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("alias DB"), std::string::npos) << r.err;

  const fs::path folder = MakeAlias("DB");
  fs::remove_all(folder);
  r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("FAILED   alias DB: The folder of the alias does not exist"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fix: duogrid-admin alias set DB --path " + folder.string() + " && duogrid-admin demo DB"),
            std::string::npos)
      << r.out;
}

TEST_F(CheckAliasTest, GarbageTableFileIsReportedNotChanged) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  fs::remove(folder / "Child.db");
  // 4096 bytes without SQLite's file header, so the file is refused as a database and not merely
  // found empty. The sound Main.db beside it must still be reported as opening.
  const std::string garbage(4096, 'x');
  std::ofstream(folder / "Child.db", std::ios::binary) << garbage;
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("FAILED   table Child.db: The table's file is not a database"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok       table Main.db opens"), std::string::npos) << r.out;
  // check only reads: a file it cannot understand has to come out with the same bytes.
  EXPECT_EQ(ReadFile(folder / "Child.db"), garbage);
}

// Tables that open read-only because of their folder: chmod is the fix only where chmod
// mends it; another user's folder, or a file system mounted read-only, gets what can.
TEST_F(CheckAliasTest, ReadOnlyFolderGetsTheFixThatCanMendIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: to run check as another user, and to mount";
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  // mkdtemp makes its folder for the owner alone, and the alias file is private as well, so the
  // other user could not even read the alias. This comes after MakeAlias and demo, which write
  // there as root.
  for (const fs::path& path : {dir_, config_.parent_path(), config_}) fs::permissions(path, fs::perms(0755));
  // Root is not bound by permission bits, so a check run as root would find the tables writable.
  // setpriv drops the user, the group and the extra groups together.
  const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups duogrid-admin check DB";
  // A failed ASSERT leaves only this lambda: the test is marked as failed, but the case that
  // called it goes on.
  auto owner = [&](const char* user) {
    for (const fs::path& path : {folder, folder / "Main.db", folder / "Child.db"})
      ASSERT_EQ(RunShell(std::string("chown ") + user + " " + path.string()).code, 0);
  };
  const std::string elsewhere = "or copy Main.db and Child.db into a folder of your own and point the alias there: "
                                "duogrid-admin alias set DB --path FOLDER";
  // The cases share one folder and run in this order, each starting from what the one before left.
  // The third needs no set-up: the folder then belongs to root with mode 0755 and check runs as
  // root, so only the mount stands in the way.
  struct FixCase {
    std::string label;
    std::function<void()> setUp;
    std::string command;
    std::string fix;
  } cases[] = {
      {"the user's own folder without write permission",
       [&] {
         // The owner is nobody, but mode 0555 takes the write permission from the owner too; as
         // the owner, the user can mend that with chmod.
         owner("nobody");
         fs::permissions(folder, fs::perms(0555));
       }, asNobody,
       "chmod u+w " + (folder / "Main.db").string() + " " + folder.string() +
           "   (the folder too: SQLite writes files beside the table)"},
      {"another user's folder", [&] {
         // With mode 0755 and root as the owner, nobody can read the folder but not write to it,
         // nor change its mode.
         owner("root");
         fs::permissions(folder, fs::perms(0755));
       }, asNobody,
       folder.string() + " belongs to root, so chmod is not yours to run: ask root to let you write it, " + elsewhere},
      {"a read-only mount", [] {},
       "unshare -m sh -c 'mount --bind " + folder.string() + " " + folder.string() + " && mount -o remount,bind,ro " +
           folder.string() + " " + folder.string() + " && duogrid-admin check DB'",
       folder.string() + " is on a file system mounted read-only, which chmod cannot change: remount it read-write "
                         "(as root: mount -o remount,rw " + folder.string() + "), " + elsewhere},
  };
  for (const FixCase& c : cases) {
    c.setUp();
    // The mount case works in a mount namespace of its own (unshare -m), so the read-only mount is
    // gone when its shell ends and TearDown can delete the folder. The bind comes first because
    // only a mount point can be remounted.
    RunResult r = RunShell(c.command);
    EXPECT_EQ(r.code, 1) << c.label << "\n" << r.err;
    EXPECT_NE(r.out.find("FAILED   table Main.db opens read-only"), std::string::npos) << c.label << "\n" << r.out;
    // The newlines on both sides make this a match of the whole line, so the fix may hold no
    // further words.
    EXPECT_NE(r.out.find("\n         fix: " + c.fix + "\n"), std::string::npos) << c.label << "\n" << r.out;
  }
}

// A Child.db damaged in the page that holds its 301st line: check says so under its
// quick check, and its fix, run as printed, leaves a Child.db that passes with every line
// but those of the damaged page, the damaged file kept beside it.
TEST_F(CheckAliasTest, DamagedPagesAreReportedWithAFixThatKeepsWhatCanStillBeRead) {
  const fs::path folder = MakeAlias("DB");
  Exec(folder / "Main.db", kMain);
  Exec(folder / "Child.db", std::string(kChild) + ";" + kIndex +
                                "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900)"
                                "  INSERT INTO Child SELECT 'Name ' || (i / 100), 'line ' || i || ' ' || hex(randomblob(12)) FROM n");
  engine::testing::DamagePageHolding(folder / "Child.db", "Child", 301);
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  // The sound table has to pass on its own, so the damage is pinned to the right file.
  EXPECT_NE(r.out.find("ok       pages of Main.db: SQLite's quick check finds no damage"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FAILED   pages of Child.db: damaged (SQLite's quick check: Page "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("pages of Child.db"), std::string::npos) << r.err;
  const std::string prefix = "\n         fix: ";
  // The inner find starts the search at the finding for Child.db; otherwise the fix of an earlier
  // line could be taken.
  const std::size_t at = r.out.find(prefix, r.out.find("FAILED   pages of Child.db"));
  ASSERT_NE(at, std::string::npos) << r.out;
  // at is the newline that opens the prefix, so the search for the line's end starts one further
  // on. With at = 100, a prefix of 15 characters and the next newline at 150, the text starts at
  // 115 and has 150 - 100 - 15 = 35 characters.
  const std::string line = r.out.substr(at + prefix.size(), r.out.find('\n', at + 1) - at - prefix.size());
  // Cuts off the explanation in parentheses, as FixCommands does, to leave a command that bash can
  // run.
  const std::string fix = line.substr(0, line.find("   ("));

  RunResult fixed = RunShell(fix);
  ASSERT_EQ(fixed.code, 0) << fix << "\n" << fixed.err;
  RunResult again = Run({"check", "DB"});
  EXPECT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("ok       pages of Child.db"), std::string::npos) << again.out;
  const auto kept = std::stoi(*engine::testing::SqlFile(folder / "Child.db").Rows("SELECT count(*) FROM Child").at(0).at(0));
  // A page of 4096 bytes holds fewer than a hundred of these lines, so 700 leaves ample room for
  // the loss of one page. The upper bound shows that the damage was real: with all 900 lines back,
  // the test would have proved nothing.
  EXPECT_GE(kept, 700) << "only the damaged page's lines are gone";
  EXPECT_LT(kept, 900);
  EXPECT_TRUE(fs::exists(folder / "Child.db.damaged"));
}
}  // namespace
}  // namespace admin_test
