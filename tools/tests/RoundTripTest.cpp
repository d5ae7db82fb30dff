// export and import, round trip: a table exported, imported into empty tables and exported
// again gives the same bytes, on each driver and from one driver to the other. The CSV
// itself follows RFC 4180: the field names first, a value quoted only where it must be,
// a blank as an empty field and the empty text as "".
#include <cstring>
#include <fstream>

#include "tools/tests/TransferTest.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

// Lines that need every kind of quoting, a blank, the empty text and characters beyond ASCII.
void AddHardLines(engine::testing::TestDatabase& db) {
  db.Exec("Main.db", "INSERT INTO \"Main\" (\"M_Name\") VALUES ('O\"Neil, Jo'), ('Zoë')");
  db.Exec("Child.db",
          "INSERT INTO \"Child\" (\"C_Name\", \"C_Info\") VALUES ('O\"Neil, Jo', 'says \"hi\", twice'), "
          "('O\"Neil, Jo', 'two\r\nlines'), ('Zoë', NULL), ('Zoë', ''), ('Zoë', 'a\rb'), (NULL, '🙂 x')"
);
}

class RoundTripTest : public TransferTest {};

TEST_P(RoundTripTest, ExportImportExportGivesTheSameBytes) {
  AddHardLines(*db_);
  const std::string expectedTail =
      "O\"\"Neil, Jo\",\"says \"\"hi\"\", twice\"\r\n"
      "\"O\"\"Neil, Jo\",\"two\r\nlines\"\r\n"
      "Zoë,\r\n"
      "Zoë,\"\"\r\n"
      "Zoë,\"a\rb\"\r\n"
      ",🙂 x\r\n";
  RunResult main = Run({"export", "DB", "--table", "Main.db"});
  ASSERT_EQ(main.code, 0) << main.err;
  RunResult child = Run({"export", "DB", "--table", "Child.db", "-o", (dir_ / "child.csv").string()});
  ASSERT_EQ(child.code, 0) << child.err;
  const std::string childCsv = ReadFile(dir_ / "child.csv");
  ASSERT_GE(childCsv.size(), expectedTail.size());
  EXPECT_EQ(childCsv.substr(0, 24), "C_Name,C_Info\r\nAnna,Phon");
  EXPECT_EQ(childCsv.substr(childCsv.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(main.out.substr(0, 14), "M_Name\r\nAnna\r\n");
  EXPECT_NE(main.out.find("\r\n\"O\"\"Neil, Jo\"\r\n"), std::string::npos) << main.out;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().rfind(".child.csv", 0), 0u) << "left behind: " << entry.path();

  std::ofstream(dir_ / "main.csv", std::ios::binary) << main.out;
  Empty();
  for (const char* table : {"Main.db", "Child.db"}) {
    const std::string file = (dir_ / (std::string(table) == "Main.db" ? "main.csv" : "child.csv")).string();
    RunResult in = Run({"import", "DB", file, "--table", table});
    ASSERT_EQ(in.code, 0) << in.err;
  }
  EXPECT_EQ(Run({"export", "DB", "--table", "Main.db"}).out, main.out);
  EXPECT_EQ(Run({"export", "DB", "--table", "Child.db"}).out, childCsv);
}

// In a table of one field a blank is an empty line, the empty text "" (a wider table's
// empty line holds no record and is skipped).
TEST_P(RoundTripTest, AOneFieldTablesBlankIsAnEmptyLineAndComesBack) {
  db_->CreateTable("Solo", "\"Note\" varchar(10)");
  db_->Exec("Solo.db", "INSERT INTO \"Solo\" (\"Note\") VALUES ('a'); INSERT INTO \"Solo\" (\"Note\") VALUES (NULL); "
                       "INSERT INTO \"Solo\" (\"Note\") VALUES (''); INSERT INTO \"Solo\" (\"Note\") VALUES (NULL)");
  const RunResult out = Run({"export", "DB", "--table", "Solo.db"});
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, "Note\r\na\r\n\r\n\"\"\r\n\r\n");
  for (const char* ending : {"\r\n", "\n"}) {
    SCOPED_TRACE(std::string("line end ") + (ending[0] == '\r' ? "CRLF" : "LF"));
    std::string csv = out.out;
    for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos;) csv.replace(at, 2, ending), at += std::strlen(ending);
    std::ofstream(dir_ / "solo.csv", std::ios::binary) << csv;
    db_->Exec("Solo.db", "DELETE FROM \"Solo\"");
    const RunResult in = Run({"import", "DB", (dir_ / "solo.csv").string(), "--table", "Solo.db"});
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_NE(in.out.find("Imported 4 records"), std::string::npos) << in.out;
    EXPECT_EQ(Run({"export", "DB", "--table", "Solo.db"}).out, out.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RoundTripTest, engine::testing::BothDrivers(), engine::testing::DriverName);

// From SQLite to the server and back to new SQLite tables: the same bytes at each step.
class AcrossDriversTest : public AdminTest {};

TEST_F(AcrossDriversTest, ExportedFromOneDriverImportedIntoTheOther) {
  engine::testing::ScratchFolder local, remote;
  auto sqlite = engine::testing::TestDatabase::Make(Driver::Sqlite, local);
  auto server = engine::testing::TestDatabase::Make(Driver::Postgres, remote);
  if (!server) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
  fs::create_directories(config_.parent_path());
  std::ofstream(config_) << sqlite->AliasSection("S") << server->AliasSection("P");
  setenv("DUOGRID_ENGINE_CONFIG", config_.c_str(), 1);
  RunResult demo = Run({"demo", "S"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  ASSERT_EQ(Run({"demo", "P", "--empty"}).code, 0);
  MakeAlias("Back");
  ASSERT_EQ(Run({"demo", "Back", "--empty"}).code, 0);
  AddHardLines(*sqlite);
  for (const char* table : {"Main.db", "Child.db"}) {
    SCOPED_TRACE(table);
    const std::string first = Run({"export", "S", "--table", table}).out;
    std::ofstream(dir_ / "first.csv", std::ios::binary) << first;
    RunResult in = Run({"import", "P", (dir_ / "first.csv").string(), "--table", table});
    ASSERT_EQ(in.code, 0) << in.err;
    const std::string second = Run({"export", "P", "--table", table}).out;
    EXPECT_EQ(second, first);
    std::ofstream(dir_ / "second.csv", std::ios::binary) << second;
    in = Run({"import", "Back", (dir_ / "second.csv").string(), "--table", table});
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_EQ(Run({"export", "Back", "--table", table}).out, first);
  }
}

}  // namespace
}  // namespace admin_test
