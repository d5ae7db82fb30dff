// fill: counts, unique names, lines that differ from their name only in letter case,
// the one big master, the same output for the same arguments, and all-or-nothing.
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

TEST_F(FillTest, SameArgumentsGiveTheSameRecords) {
  const fs::path a = MakeAlias("A"), b = MakeAlias("B");
  ASSERT_EQ(Run({"fill", "A", "--masters", "300", "--details-per-master", "2"}).code, 0);
  ASSERT_EQ(Run({"demo", "B", "--empty"}).code, 0);
  ASSERT_EQ(Run({"fill", "B", "--masters", "300", "--details-per-master", "2"}).code, 0);
  Rows names = Query(a / "Main.db", "SELECT rowid, M_Name FROM Main ORDER BY rowid");
  EXPECT_EQ(names.size(), 300u);
  EXPECT_EQ(names, Query(b / "Main.db", "SELECT rowid, M_Name FROM Main ORDER BY rowid"));
  Rows lines = Query(a / "Child.db", "SELECT rowid, C_Name, C_Info FROM Child ORDER BY rowid");
  EXPECT_EQ(lines.size(), 600u);
  EXPECT_EQ(lines, Query(b / "Child.db", "SELECT rowid, C_Name, C_Info FROM Child ORDER BY rowid"));
}

TEST_F(FillTest, NameAlreadyThereChangesNothing) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"fill", "DB", "--masters", "20", "--details-per-master", "2"}).code, 0);
  RunResult r = Run({"fill", "DB", "--masters", "20", "--details-per-master", "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("there already"), std::string::npos) << r.err;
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
