// import on both drivers, a table of files: ordinary ones and their variants (CRLF, a
// byte-order mark, a header only, quoted commas, quotes and line breaks, blank against
// empty text, a header in another letter case, --cut) are taken exactly; hostile or wrong
// ones (empty, unbalanced or stray quotes, a NUL, bytes that are not UTF-8, a text too
// long, a required field blank, a duplicate key in the file or with the table, an unknown
// or missing field, a record short of values) give an error naming the line (or the
// column) and write nothing.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tools/tests/TransferTest.h"

namespace admin_test {
namespace {

using engine::testing::Row;

class ImportFileTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (IsSkipped()) return;
    db_->CreateTable("Extra", "\"K\" varchar(10) NOT NULL PRIMARY KEY, \"Note\" varchar(10)");
  }
  // The tables as each case starts: one name, one line.
  void Reset() {
    Empty();
    db_->Exec("Main.db", "INSERT INTO \"Main\" (\"M_Name\") VALUES ('Anna')");
    db_->Exec("Child.db", "INSERT INTO \"Child\" (\"C_Name\", \"C_Info\") VALUES ('Anna', 'Phone')");
  }
};

const std::string kLong30 = std::string(29, 'a') + "e\xCC\x81" "x";  // 32 characters; the accent joins the e

struct Case {
  const char* what;
  const char* table;
  std::string bytes;
  std::vector<std::string> options;
  const char* error;  // nullptr: imported, adding `added`
  Records added;
};

const Case kCases[] = {
    {"LF line ends", "Main.db", "M_Name\nZoe\nYann\n", {}, nullptr, {{"Yann"}, {"Zoe"}}},
    {"CRLF line ends, none after the last", "Main.db", "M_Name\r\nZoe\r\nYann", {}, nullptr, {{"Yann"}, {"Zoe"}}},
    {"a byte-order mark", "Main.db", "\xEF\xBB\xBFM_Name\nZoe\n", {}, nullptr, {{"Zoe"}}},
    {"a header only", "Child.db", "C_Name,C_Info\r\n", {}, nullptr, {}},
    {"the header in other letter cases and order", "Child.db", "c_info,C_NAME\nhi,Zoe\n", {}, nullptr, {{"Zoe", "hi"}}},
    {"quoted commas, quotes and line breaks", "Child.db", "C_Name,C_Info\nZoe,\"a, \"\"b\"\"\r\nc\"\nZoe,x\n", {},
     nullptr, {{"Zoe", "a, \"b\"\r\nc"}, {"Zoe", "x"}}},
    {"blank and empty text", "Child.db", "C_Name,C_Info\nZoe,\n,\"\"\n", {}, nullptr,
     {{"Zoe", std::nullopt}, {std::nullopt, ""}}},
    {"blanks around a value are kept", "Child.db", "C_Name,C_Info\n Zoe , x \n", {}, nullptr, {{" Zoe ", " x "}}},
    {"--cut at the last grapheme boundary", "Main.db", "M_Name\n" + kLong30 + "\n", {"--cut"}, nullptr,
     {{std::string(29, 'a')}}},
    {"an empty file", "Main.db", "", {}, "line 1: the file is empty", {}},
    {"a byte-order mark alone", "Main.db", "\xEF\xBB\xBF", {}, "line 1: the file is empty", {}},
    {"an unclosed quote", "Main.db", "M_Name\nZoe\n\"Yann\nXavier\n", {}, "line 3: a quoted value is not closed", {}},
    {"a stray quote", "Main.db", "M_Name\nZoe\nYa\"nn\n", {}, "line 3: a stray quote", {}},
    {"text after a closing quote", "Child.db", "C_Name,C_Info\nZoe,\"a\"b\n", {}, "line 2: a stray quote", {}},
    {"a NUL", "Main.db", std::string("M_Name\nZoe\nYa\0nn\n", 18), {}, "line 3: column 1 (M_Name) holds a NUL", {}},
    {"not UTF-8", "Child.db", "C_Name,C_Info\nZoe,caf\xE9\n", {}, "line 2: column 2 (C_Info) is not UTF-8", {}},
    {"an overlong form", "Child.db", "C_Name,C_Info\nZoe,\xC0\xAF\n", {}, "line 2: column 2 (C_Info) is not UTF-8", {}},
    {"an overlong form of three bytes", "Child.db", "C_Name,C_Info\nZoe,\xE0\x80\xAF\n", {}, "is not UTF-8", {}},
    {"a surrogate", "Child.db", "C_Name,C_Info\nZoe,\xED\xA0\x80\n", {}, "is not UTF-8", {}},
    {"a text too long", "Main.db", "M_Name\nZoe\n" + kLong30 + "\n", {},
     "line 3: the value of M_Name is longer than its 30 characters", {}},
    {"a required field blank (a one-column file's empty line)", "Main.db", "M_Name\nZoe\n\n", {},
     "line 3: Field 'M_Name' must have a value", {}},
    {"a required field given the empty text", "Main.db", "M_Name\nZoe\n\"\"\n", {}, "line 3: Field 'M_Name' must have a value", {}},
    {"a key twice in the file", "Main.db", "M_Name\nZoe\nYann\nzoe\n", {}, "line 4: Key violation", {}},
    {"a key the table has", "Main.db", "M_Name\nZoe\nANNA\n", {}, "line 3: Key violation", {}},
    {"an unknown field", "Child.db", "C_Name,Age\nZoe,3\n", {},
     "column 2 of the header names \"Age\", which is no field of Child.db", {}},
    {"a field twice", "Child.db", "C_Name,c_name\nZoe,Zoe\n", {}, "columns 1 and 2 of the header both name", {}},
    {"a required field missing", "Extra.db", "Note\nhi\n", {}, "the header has no column for K", {}},
    {"a record short of a value", "Child.db", "C_Name,C_Info\nZoe,x\nZoe\n", {},
     "line 3: 1 value where the header has 2 values", {}},
    {"a record with a value too many", "Child.db", "C_Name,C_Info\nZoe,x,y\n", {}, "line 2: more values than the header",
     {}},
};

TEST_P(ImportFileTest, TakesGoodFilesExactlyAndRefusesBadOnesWritingNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    const Records main = All("Main.db"), child = All("Child.db"), extra = All("Extra.db");
    std::vector<std::string> args{"import", "DB", WriteCsv("in.csv", c.bytes).string(), "--table", c.table};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    if (c.error) {
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Nothing was imported into " + std::string(c.table)), std::string::npos) << r.err;
      EXPECT_EQ(All(c.table), std::string(c.table) == "Main.db" ? main : std::string(c.table) == "Child.db" ? child : extra);
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    Records expected = std::string(c.table) == "Main.db" ? main : child;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    Records now = All(c.table);
    if (std::string(c.table) == "Main.db") std::sort(expected.begin(), expected.end());
    EXPECT_EQ(now, expected);
    EXPECT_NE(r.out.find("Imported " + std::to_string(c.added.size()) + " records"), std::string::npos) << r.out;
  }
}

// A line of 256 MiB: refused as soon as its value is past the field's size, without reading
// the rest of it into memory; with --cut, as soon as it is past the most import takes.
TEST_P(ImportFileTest, AHugeLineIsRefusedWithoutBeingReadIntoMemory) {
  const std::filesystem::path file = dir_ / "huge.csv";
  {
    std::ofstream out(file, std::ios::binary);
    out << "C_Name,C_Info\nZoe,x\nZoe,";
    const std::string block(1 << 20, 'y');
    for (int i = 0; i < 256; ++i) out << block;
    out << "\n";
  }
  const Records before = All("Child.db");
  // Under AddressSanitizer freed memory waits in a quarantine, which would count as the tool's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=4").c_str(), 1);
  struct Try {
    std::vector<std::string> options;
    const char* error;
  } tries[] = {{{}, "line 3: the value of C_Info is longer than its 80 characters"},
               {{"--cut"}, "line 3: column 2 (C_Info) holds more than 16 MiB"}};
  for (const Try& t : tries) {
    std::vector<std::string> args{"import", "DB", file.string(), "--table", "Child.db"};
    args.insert(args.end(), t.options.begin(), t.options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(t.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(All("Child.db"), before);
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 160 * 1024) << "KiB at the most, of any command this test ran";
}

// Once the records are committed, a step after it that fails (here the server's new figures
// for the table, which wait for a lock another session holds) does not tell the import as
// failed: run again, it would add every record twice to a table without a key.
TEST_P(ImportFileTest, AnImportThatCommittedIsToldAsDoneWhateverFailsAfterIt) {
  if (GetParam() != Driver::Postgres) GTEST_SKIP() << "the server's import only";
  Empty();
  std::string csv = "M_Name\n";
  for (int i = 0; i < 10'000; ++i) csv += "n" + std::to_string(i) + "\n";
  const auto file = WriteCsv("many.csv", csv);
  db_->Exec("Main.db", "BEGIN; LOCK TABLE \"Main\" IN SHARE UPDATE EXCLUSIVE MODE");
  const std::string options = std::getenv("PGOPTIONS") ? std::getenv("PGOPTIONS") : "";
  setenv("PGOPTIONS", (options + " -c lock_timeout=300").c_str(), 1);
  const RunResult in = Run({"import", "DB", file.string(), "--table", "Main.db"});
  setenv("PGOPTIONS", options.c_str(), 1);
  db_->Exec("Main.db", "COMMIT");
  ASSERT_EQ(All("Main.db").size(), 10'000u) << in.err;
  EXPECT_EQ(in.code, 0) << in.err;
  EXPECT_NE(in.out.find("Imported 10,000 records"), std::string::npos) << in.out;
  EXPECT_EQ(in.err.find("Nothing was imported"), std::string::npos) << in.err;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ImportFileTest, engine::testing::BothDrivers(), engine::testing::DriverName);

}  // namespace
}  // namespace admin_test
