// demo: the exact schema read back with SQLite, the sample records, and that an
// existing table file is never overwritten.
#include <filesystem>
#include <fstream>

#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

using DemoTest = AdminTest;

// Runs demo in a fresh alias folder and looks into the files with SQL of its own, so schema,
// collations and records are judged apart from the tool's own report. Query and QueryOne return
// values as text, with NULL as a word, and a file passed as the last argument is reached under the
// schema name other. Another test runs the README's recipe in the shell and lets check judge the
// result. The remaining ones make demo fail and then verify that files already there kept their
// content and that nothing was added.
TEST_F(DemoTest, CreatesTheTwoTablesWithTheirSchemaInWalMode) {
  const fs::path folder = MakeAlias("DB");
  RunResult r = Run({"demo", "DB"});
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path main = folder / "Main.db", child = folder / "Child.db";

  // cid, name, type, notnull, default, pk
  EXPECT_EQ(Query(main, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('Main')"),
            (Rows{{"M_Name", "VARCHAR(30)", "1", "NULL", "1"}}));
  EXPECT_EQ(Query(child, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('Child')"),
            (Rows{{"C_Name", "VARCHAR(30)", "0", "NULL", "0"}, {"C_Info", "VARCHAR(80)", "0", "NULL", "0"}}));
  // Each file holds a single table, named like the file.
  EXPECT_EQ(Query(main, "SELECT type, name FROM sqlite_schema WHERE type = 'table'"), (Rows{{"table", "Main"}}));
  EXPECT_EQ(Query(child, "SELECT type, name FROM sqlite_schema WHERE type = 'table'"), (Rows{{"table", "Child"}}));

  EXPECT_EQ(Query(child, "SELECT name, \"unique\", partial FROM pragma_index_list('Child')"),
            (Rows{{"indC_Name", "0", "0"}}));
  EXPECT_EQ(Query(child, "SELECT name, \"desc\", coll FROM pragma_index_xinfo('indC_Name') WHERE key = 1"),
            (Rows{{"C_Name", "0", "NOCASE"}}));

  // The key compares names as the link to the lines does: without regard to case.
  EXPECT_EQ(Query(main, "SELECT name, coll FROM pragma_index_xinfo("
                        "(SELECT name FROM pragma_index_list('Main') WHERE origin = 'pk')) WHERE key = 1"),
            (Rows{{"M_Name", "NOCASE"}}));

  // WAL mode is recorded in the database file, so a connection opened after demo has ended still
  // sees it.
  EXPECT_EQ(QueryOne(main, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryOne(child, "PRAGMA journal_mode"), "wal");

  // Sample records: some names, every line under a name, one only in other letter case.
  EXPECT_GE(std::stoi(QueryOne(main, "SELECT count(*) FROM Main")), 3);
  // In an IN comparison the left side's collation wins. C_Name has the default one, so case counts
  // here and one line finds no name; the next query asks for NOCASE and must find a name for every
  // line.
  EXPECT_EQ(QueryOne(child, "SELECT count(*) FROM Child WHERE C_Name NOT IN (SELECT M_Name FROM other.Main)", main),
            "1");
  EXPECT_EQ(QueryOne(child,
                     "SELECT count(*) FROM Child WHERE C_Name COLLATE NOCASE NOT IN (SELECT M_Name FROM other.Main)",
                     main),
            "0");
}

TEST_F(DemoTest, ANameInOtherLetterCaseIsAKeyViolationAndNamesSortAsAPersonExpects) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  // Anna is among the sample names, so under the NOCASE key this insert breaks uniqueness, which
  // Exec reports by throwing.
  EXPECT_THROW(Exec(folder / "Main.db", "INSERT INTO Main VALUES ('anna')"), std::runtime_error);
  Exec(folder / "Main.db", "INSERT INTO Main VALUES ('viktor'); INSERT INTO Main VALUES ('Berta')");
  // ORDER BY uses the collation of the column. Five of the seven names come from demo, so a change
  // to its samples has to be made here too.
  EXPECT_EQ(Query(folder / "Main.db", "SELECT M_Name FROM Main ORDER BY M_Name"),
            (Rows{{"Anna"}, {"Bernd"}, {"Berta"}, {"Clara"}, {"David"}, {"Eva"}, {"viktor"}}));
}

// The README's sqlite3 recipe makes tables that check finds ready, with nothing to warn of.
TEST_F(DemoTest, TheReadmeRecipeMakesTablesCheckFindsReady) {
  std::ifstream readme(std::string(DUOGRID_SOURCE_DIR) + "/README.md");
  std::string line, recipe;
  bool inRecipe = false;
  while (std::getline(readme, line)) {
    // The cd line marks the start but is not collected, since the test changes to the alias folder
    // itself. The first empty line ends the recipe, and substr(4) takes off the indentation of the
    // code block.
    if (line.rfind("    cd ~/duogrid-tables", 0) == 0) inRecipe = true;
    else if (inRecipe && line.empty()) break;
    else if (inRecipe) recipe += line.substr(4) + "\n";
  }
  // A README that did not open, or a recipe whose first line was reworded, leaves recipe empty and
  // stops the test here.
  ASSERT_NE(recipe.find("sqlite3 Main.db"), std::string::npos) << recipe;
  const fs::path folder = MakeAlias("DB");
  RunResult made = RunShell("cd " + folder.string() + " && " + recipe);
  ASSERT_EQ(made.code, 0) << recipe << made.err;
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // check exits with 0 despite warnings, so their absence needs a test of its own.
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
}

TEST_F(DemoTest, EmptyCreatesTablesWithoutRecords) {
  const fs::path folder = MakeAlias("DB");
  RunResult r = Run({"demo", "DB", "--empty"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(QueryOne(folder / "Main.db", "SELECT count(*) FROM Main"), "0");
  EXPECT_EQ(QueryOne(folder / "Child.db", "SELECT count(*) FROM Child"), "0");
  EXPECT_EQ(QueryOne(folder / "Child.db", "SELECT count(*) FROM pragma_index_list('Child')"), "1");
}

TEST_F(DemoTest, RefusesWhenATableFileExistsAndCreatesNeither) {
  struct Case {
    std::string existing;  // made before demo runs
    std::string named;     // the file the message must name
  };
  // A leftover Child.db-wal counts as Child.db being there, because SQLite would look for a log of
  // that name beside a new Child.db. The message then names the table file, not the log.
  for (const Case& c : std::vector<Case>{{"Main.db", "Main.db"}, {"Child.db", "Child.db"},
                                         {"Child.db-wal", "Child.db"}}) {
    SCOPED_TRACE(c.existing);
    const fs::path folder = MakeAlias("DB");
    std::ofstream(folder / c.existing) << "not yours to overwrite";

    RunResult r = Run({"demo", "DB"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find((folder / c.named).string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(folder / c.existing), "not yours to overwrite");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    // The whole folder is compared, so a half-made table or a journal file left by the refused run
    // would show up as well.
    EXPECT_EQ(left, std::vector<std::string>{c.existing});
    // The next pass uses the same alias; without this the file of this pass would still be there
    // and upset its listing.
    fs::remove_all(folder);
  }
}

TEST_F(DemoTest, SecondRunLeavesTheFirstTablesAlone) {
  const fs::path folder = MakeAlias("DB");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  Exec(folder / "Main.db", "INSERT INTO Main VALUES ('Mine')");
  // --empty would give a Main without records, so the surviving row shows that the file was not
  // made anew.
  RunResult r = Run({"demo", "DB", "--empty"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(QueryOne(folder / "Main.db", "SELECT count(*) FROM Main WHERE M_Name = 'Mine'"), "1");
}

TEST_F(DemoTest, UnknownAliasOrMissingFolderFails) {
  RunResult r = Run({"demo", "Nowhere"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Unknown alias"), std::string::npos) << r.err;

  const fs::path folder = MakeAlias("Gone");
  fs::remove_all(folder);
  r = Run({"demo", "Gone"});
  EXPECT_EQ(r.code, 1);
  // Unlike alias set, demo must not create the folder of an alias.
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace admin_test
