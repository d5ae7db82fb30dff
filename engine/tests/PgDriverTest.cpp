// What only the server driver does: finding a table by a name of any case in the search
// path, the row identity it chooses, collations deciding what a range holds, the plans
// of its keyset reads, the server's own messages, a lock on a read, the login prompt,
// a connection that breaks, and hearing other sessions' writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/Errors.h"
#include "engine/KeySample.h"
#include "engine/PgSchema.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/TestDatabase.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::ErrorOf;
using testing::StatusOf;

// Exec and Rows run on a session other than the one the opened tables use, so in these tests they
// play the part of another user. That session lasts from call to call: a BEGIN in one Exec is
// ended by a COMMIT in a later one, and a statement prepared by Exec can be run by Rows.
class PgDriver : public testing::OnServer {
 protected:
  void Exec(const std::string& sql) { db->Exec("", sql); }
  std::vector<testing::Row> Rows(const std::string& sql) { return db->Rows("", sql); }
};

// Flattens one field of each record to text, so that a whole result compares with a literal list.
// A null shows as "(blank)" and so stays distinct from an empty string. The field index is not
// checked and must lie within each record's values.
std::vector<std::string> Column(const std::vector<Record>& records, std::size_t field) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.values[field].value_or("(blank)"));
  return out;
}

TEST_F(PgDriver, ATableIsFoundByItsStemWithoutRegardToCaseAndTwoCandidatesAreNamed) {
  Exec("CREATE TABLE Main (M_Name varchar(30) PRIMARY KEY)");  // folded: main
  EXPECT_EQ(db->Open("Main.db")->info().name, "main");
  EXPECT_EQ(db->Open("MAIN.db")->info().fields[0].name, "m_name");
  Exec("CREATE TABLE \"Main\" (\"M_Name\" varchar(30) PRIMARY KEY)");
  // An exact match in case does not win: "Main" and "main" both fit the stem, so the open is
  // refused. The context must name both, quoted and with their schema, in the order shown.
  EngineError two = ErrorOf([&] { db->Open("Main.db"); });
  EXPECT_EQ(two.status(), Status::AmbiguousTable);
  const std::string schema = "\"" + db->schema() + "\"";
  EXPECT_EQ(two.context(), (std::vector<std::string>{"Table: Main.db", "Tables: " + schema + ".\"Main\", " + schema + ".\"main\""}));

  EngineError none = ErrorOf([&] { db->Open("Child.db"); });
  EXPECT_EQ(none.status(), Status::TableNotFound);
  EXPECT_EQ(none.context(), (std::vector<std::string>{"Table: Child.db", "Searched: " + db->schema()}));
  // A table of a later schema in the path serves when the first has none; views do not.
  Exec("CREATE VIEW \"Child\" AS SELECT 1 AS x");
  // The view has exactly the name looked for, and the result is still TableNotFound, so the lookup
  // must go by the kind of relation as well as by its name.
  EXPECT_EQ(StatusOf([&] { db->Open("Child.db"); }), Status::TableNotFound);
}

TEST_F(PgDriver, FieldsTakeSizeRequiredAndTextFromTheCatalog) {
  Exec("CREATE TABLE \"T\" (\"Id\" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"A\" varchar(30) NOT NULL,"
       " \"B\" char(4), \"C\" text NOT NULL DEFAULT 'x', \"D\" integer NOT NULL, \"E\" numeric(8,2),"
       " \"F\" integer GENERATED ALWAYS AS (\"D\" * 2) STORED)");
  auto table = db->Open("T.db");
  // Size is the declared length of a character type and 0 for everything else, numeric(8,2)
  // included. C is NOT NULL and still not required, because its default fills it in when it is
  // left blank; A and D have no default and are required.
  struct Expected {
    const char* name;
    std::size_t size;
    bool required, text;
  } expected[] = {{"A", 30, true, true},   {"B", 4, false, true},  {"C", 0, false, true},
                  {"D", 0, true, false},   {"E", 0, false, false}, {"F", 0, false, false}};
  // Seven columns give six fields. Since Id is left out, position 0 is A, and the values handed to
  // Insert below start there too.
  ASSERT_EQ(table->info().fields.size(), std::size(expected)) << "the identity primary key is no field";
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FieldInfo& f = table->info().fields[i];
    EXPECT_EQ(f.name, expected[i].name);
    EXPECT_EQ(f.size, expected[i].size) << f.name;
    EXPECT_EQ(f.required, expected[i].required) << f.name;
    EXPECT_EQ(f.text, expected[i].text) << f.name;
  }
  // The returned record holds what the server stored, not what was sent: blank B stays null, blank
  // C takes its default 'x', 1.5 becomes 1.50 by the scale of 2, and F is worked out as 4 * 2 = 8.
  // The first identity value, 1, serves as the record's number.
  Record r = table->Insert({"a", {}, {}, "4", "1.5", {}});
  EXPECT_EQ(r.values, (Values{"a", std::nullopt, "x", "4", "1.50", "8"}));
  EXPECT_EQ(NumberOf(r), 1);
}

TEST_F(PgDriver, TheRowIdentityIsThePrimaryKeyAndATableWithoutOneOpensReadOnly) {
  Exec("CREATE TABLE \"Keyed\" (\"A\" text, \"B\" integer, \"C\" text, PRIMARY KEY (\"A\", \"B\"));"
       "INSERT INTO \"Keyed\" VALUES ('x', 1, 'one'), ('x', 2, 'two');"
       "CREATE TABLE \"Loose\" (\"A\" text); INSERT INTO \"Loose\" VALUES ('a'), ('a'), ('b')");
  auto keyed = db->Open("Keyed.db");
  EXPECT_FALSE(keyed->readOnly());
  auto rows = keyed->OpenCursor()->First(5);
  ASSERT_EQ(rows.size(), 2u);
  // Both rows have 'x' in A, so only the pair of A and B tells them apart.
  EXPECT_NE(NumberOf(rows[0]), NumberOf(rows[1]));
  // Only C changes. rows[1] still holds the old 'two', yet rereading it gives the changed record,
  // because its key ('x', 2) is the same as before.
  Record changed = keyed->Update(rows[1], {"x", "2", "TWO"});
  EXPECT_EQ(keyed->Reread(rows[1]), changed) << "found by its key, not by the number";

  auto loose = db->Open("Loose.db");
  EXPECT_TRUE(loose->readOnly());
  // Reading needs no identity: the two equal rows both come back.
  EXPECT_EQ(Column(loose->OpenCursor()->First(5), 0), (std::vector<std::string>{"a", "a", "b"}));
  EngineError refused = ErrorOf([&] { loose->Insert({"c"}); });
  EXPECT_EQ(refused.status(), Status::ReadOnly);
  EXPECT_EQ(refused.context().back(), "The table has no primary key, so a record cannot be told apart from an equal one");
}

TEST_F(PgDriver, ACaseBlindCollationDecidesWhatARangeHolds) {
  // C_Name and C_Plain hold the same texts and differ only in collation, so a difference between
  // their ranges comes from the collation alone. C_Info, value 2 of each record, is the tag that
  // tells which rows were found.
  Exec("CREATE TABLE \"Child\" (\"C_Name\" varchar(30) COLLATE nocase, \"C_Plain\" varchar(30), \"C_Info\" text,"
       " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY);"
       "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\");"
       "INSERT INTO \"Child\" VALUES ('Anna', 'Anna', '1'), ('ANNA', 'ANNA', '2'), ('Bob', 'Bob', '3')");
  auto table = db->Open("Child.db");
  // A field list is matched without regard to case, and a trailing blank and semicolon are
  // ignored; the index found reports the field in the catalog's own spelling.
  for (const char* fields : {"C_Name", "c_name ;"}) {
    auto cursor = table->OpenCursorOnFields(fields);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->index()->fields, (std::vector<std::string>{"C_Name"}));
    cursor->SetRange(Range{{"Anna"}, {"Anna"}});
    EXPECT_EQ(Column(cursor->First(5), 2), (std::vector<std::string>{"1", "2"})) << fields;
  }
  // No index covers C_Plain, and a cursor on it opens all the same. Its range from 'Anna' to
  // 'Anna' leaves out 'ANNA'.
  auto plain = table->OpenCursorOnFields("C_Plain");
  plain->SetRange(Range{{"Anna"}, {"Anna"}});
  EXPECT_EQ(Column(plain->First(5), 2), (std::vector<std::string>{"1"}));
  // The two lookups fail differently: an unknown field gives a null cursor, which the caller must
  // test for, while an unknown index name throws. Index names, too, are found in any case.
  EXPECT_FALSE(table->OpenCursorOnFields("C_Name;Nope"));
  EXPECT_EQ(StatusOf([&] { table->OpenCursor("indNope"); }), Status::IndexNotFound);
  EXPECT_EQ(Column(table->OpenCursor("INDc_name")->Last(1), 2), (std::vector<std::string>{"3"}));
}

// Each tier is an index scan that needs no sort, whatever the values' blanks.
TEST_F(PgDriver, EveryReadIsAnIndexScanWithoutASort) {
  // Every fiftieth of the 20000 rows has a null name, 400 in all, and the other names repeat many
  // times, so both blanks and long runs of equal keys occur. The index ends in id, which makes its
  // order total and lets it serve a sort by name and id directly. ANALYZE gives the planner
  // figures for the table as filled.
  Exec("CREATE TABLE \"Child\" (\"C_Name\" varchar(30) COLLATE nocase, \"C_Info\" text,"
       " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY);"
       "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\", id);"
       "INSERT INTO \"Child\" (\"C_Name\", \"C_Info\") SELECT CASE WHEN g % 50 = 0 THEN NULL ELSE 'n' || (g % 300) END,"
       " 'i' FROM generate_series(1, 20000) g; ANALYZE \"Child\"");
  auto table = db->Open("Child.db");
  for (bool ranged : {false, true}) {
    auto cursor = table->OpenCursor("indC_Name");
    // The bounds differ in case but are equal under the collation. The range holds the rows with g
    // % 300 = 7, which are 7, 307 and so on up to 19807: 67 rows, enough for the steps of 40
    // below.
    if (ranged) cursor->SetRange(Range{{"n7"}, {"N7"}});
    auto first = cursor->First(3);
    cursor->After(first.back(), 3);
    cursor->Before(first.back(), 3);
    cursor->Last(3);
    cursor->Seek({"n5"}, 3);
    cursor->Skip(&first.back(), 40);
    cursor->CountAfter(&first.back(), 40);
    // In SQL a comparison with NULL is neither true nor false, so a position on a blank key cannot
    // be passed by a plain "greater than". These two reads add the statements for that position to
    // the list checked below.
    Record blank = first.back();
    blank.values[0] = std::nullopt;
    cursor->After(blank, 3);
    cursor->Before(blank, 3);
    // The list is taken after the reads above, since it is their statements that are to be
    // explained.
    for (const std::string& sql : cursor->PreparedSql()) {
      std::string parameters;
      // Counts the placeholders by looking for $1, $2 and so on until one is missing, and builds
      // an argument for each: two give "('1', '1'", and the closing bracket is added when the
      // statement is run. With none the text stays empty, as EXECUTE takes no empty brackets. The
      // quoted '1' has no type of its own and is read as text or as a number, as the parameter
      // requires.
      for (std::size_t n = 1; sql.find("$" + std::to_string(n)) != std::string::npos; ++n)
        parameters += (n > 1 ? ", " : "(") + std::string("'1'");
      Exec("SET plan_cache_mode = force_generic_plan; PREPARE probe AS " + sql);  // whatever the values
      std::string plan;
      for (const auto& row : Rows("EXPLAIN EXECUTE probe" + (parameters.empty() ? "" : parameters + ")"))) plan += *row[0] + "\n";
      // The name must be free again for the next statement: a second PREPARE under a name in use
      // is an error.
      Exec("DEALLOCATE probe");
      EXPECT_NE(plan.find("Index"), std::string::npos) << sql << "\n" << plan;
      // The plan is searched as text, so this also catches an "Incremental Sort".
      EXPECT_EQ(plan.find("Sort"), std::string::npos) << sql << "\n" << plan;
      EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << sql << "\n" << plan;
    }
  }
}

// Compare and InRange agree with the server's ORDER BY, whether they are worked out here
// (the ICU collation, byte order, whole numbers) or asked of the server (numeric).
TEST_F(PgDriver, CompareAgreesWithTheServersOrderHereAndOnTheServer) {
  // The values are picked for their ties and edges: 'a' and 'A' are equal in Name but not in Code,
  // 2.5 and 2.50 are one number in different spellings, 'ä' lies outside ASCII, and the empty text
  // must stay apart from NULL.
  Exec("CREATE TABLE \"T\" (\"Name\" text COLLATE nocase, \"Code\" text COLLATE \"C\", \"N\" numeric, \"I\" integer,"
       " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY);"
       "INSERT INTO \"T\" (\"Name\", \"Code\", \"N\", \"I\") VALUES ('b', 'b', 2.5, 2), ('A', 'A', 10, 10),"
       " ('a', 'a', -1, -1), (NULL, NULL, NULL, NULL), ('ä', 'ä', 2.50, 3), ('B', 'B', 1e-3, 0), ('', '', 0, 0)");
  auto table = db->Open("T.db");
  for (const char* field : {"Name", "Code", "N", "I"}) {
    auto cursor = table->OpenCursorOnFields(field);
    // The server's own ordering is the reference. Rows equal in the field are settled by id, and
    // nulls come last.
    const auto ids = Rows(std::string("SELECT id FROM \"T\" ORDER BY \"") + field + "\" NULLS LAST, id");
    std::vector<Record> all = cursor->First(20);
    ASSERT_EQ(all.size(), ids.size()) << field;
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(std::to_string(NumberOf(all[i])), *ids[i][0]) << field << " " << i;
      for (std::size_t j = 0; j < all.size(); ++j) {
        // The records are in order, so the sign of Compare must follow their positions for all 49
        // pairs. Zero is right only for a record against itself: rows with equal values still
        // differ by id.
        const int c = cursor->Compare(all[i], all[j]);
        EXPECT_EQ(c < 0, i < j) << field << " " << i << " " << j;
        EXPECT_EQ(c == 0, i == j) << field << " " << i << " " << j;
      }
    }
    // The third record's value serves as both ends of the range. For N the order starts -1, 0,
    // 0.001, so the range is 0.001 alone; for Name the third is 'a', and its range takes in 'A' as
    // well. InRange, asked about every record, must admit as many as the cursor reads from the
    // server.
    const Value& middle = all[2].values[*table->info().FieldIndex(field)];
    cursor->SetRange(Range{{middle}, {middle}});
    std::size_t inside = 0;
    for (const Record& r : all) inside += cursor->InRange(r) ? 1 : 0;
    EXPECT_EQ(inside, cursor->First(20).size()) << field;
  }
}

TEST_F(PgDriver, ServerErrorsKeepTheServersMessageAndSqlstate) {
  Exec("CREATE TABLE \"T\" (\"A\" text PRIMARY KEY, \"N\" integer)");
  auto table = db->Open("T.db");
  EngineError e = ErrorOf([&] { table->Insert({"a", "x"}); });
  EXPECT_EQ(e.status(), Status::ServerError);
  EXPECT_EQ(e.message(), "Database server error");
  // The server's text stands unaltered between the table and the code; the general message above
  // stays the same whatever the server said.
  EXPECT_EQ(e.context(), (std::vector<std::string>{"Table: T.db", "invalid input syntax for type integer: \"x\"",
                                                   "SQLSTATE: 22P02"}));
  // libpq would cut a text at its NUL: refused, nothing stored.
  EngineError nul = ErrorOf([&] { table->Insert({std::string("a\0b", 3), "1"}); });
  EXPECT_EQ(nul.status(), Status::ServerError);
  EXPECT_EQ(nul.context(), (std::vector<std::string>{"Table: T.db", errors::NulCharacterOnServer(), "SQLSTATE: 22021"}));
  // Zero rows covers both refusals, the bad integer as well as the NUL.
  EXPECT_EQ(Rows("SELECT count(*) FROM \"T\"")[0][0], "0");
}

TEST_F(PgDriver, AReadHeldUpByALockFailsAfterTheTimeout) {
  Exec("CREATE TABLE \"T\" (\"A\" text PRIMARY KEY); INSERT INTO \"T\" VALUES ('a')");
  // The table and cursor are opened before the lock is taken, so the wait that is timed belongs to
  // First alone.
  auto table = db->Open("T.db", {.busyTimeoutMs = 50});
  auto cursor = table->OpenCursor();
  // ACCESS EXCLUSIVE is the lock mode that holds up even a plain SELECT. It lasts until the
  // transaction ends, hence the open BEGIN and the COMMIT further down.
  Exec("BEGIN; LOCK TABLE \"T\" IN ACCESS EXCLUSIVE MODE");
  const auto start = std::chrono::steady_clock::now();
  EngineError e = ErrorOf([&] { cursor->First(1); });
  EXPECT_EQ(e.status(), Status::Locked);
  EXPECT_EQ(e.message(), "Table is busy: another process holds its lock");
  // The bound is far above the 50 ms asked for, to leave room for a slow machine while still
  // telling a timeout from an endless wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  Exec("COMMIT");
  // The failed read leaves the cursor usable: the same one reads the row once the lock is gone.
  EXPECT_EQ(cursor->First(1).size(), 1u);
}

// The sample reads on a connection of its own (OpenReader), and reads again once the
// server's statistics show another session's writes.
TEST_F(PgDriver, AKeySampleReadsTheTableOnItsOwnConnectionAndAgainAfterOthersWrite) {
  // The numbers are padded to four digits so that their order as text is their order as numbers.
  Exec("CREATE TABLE \"T\" (\"A\" text PRIMARY KEY, \"B\" text);"
       "INSERT INTO \"T\" SELECT lpad(i::text, 4, '0'), 'x' FROM generate_series(1, 300) i");
  auto table = db->Open("T.db");
  KeySample sample(*table, "", 16);
  std::shared_ptr<const KeySampleData> data = sample.WaitForReady();
  ASSERT_TRUE(data) << "the reader connects as the table's own connection did";
  EXPECT_EQ(data->count, 300u);
  // 300 rows over 16 keys is 18.75, rounded up to a step of 19. The keys are then rows 1, 20, 39
  // and so on to 1 + 15 * 19 = 286, sixteen in all.
  EXPECT_EQ(data->step, 19u);
  ASSERT_EQ(data->keys.size(), 16u);
  for (std::size_t i = 0; i < data->keys.size(); ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%04zu", 1 + i * 19);
    EXPECT_EQ(data->keys[i].values[0], key) << i;
    EXPECT_FALSE(data->keys[i].values[1]) << "only the fields of a position are kept";
  }
  // Ten rows go, 0001 to 0010, which leaves 290 with 0011 as the first.
  Exec("DELETE FROM \"T\" WHERE \"A\" <= '0010'");
  Exec("SELECT pg_stat_force_next_flush()");  // the statistics now, not within ten seconds
  // The second reading happens in the background, so the test polls for it; the deadline turns a
  // reading that never comes into a failure instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sample.Latest()->generation < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  data = sample.Latest();
  ASSERT_EQ(data->generation, 2u);
  EXPECT_EQ(data->count, 290u);
  EXPECT_EQ(data->keys.front().values[0], "0011");
}

// The role duogrid_login is the one the test server asks a password of (scripts/test-server).
class PgLogin : public PgDriver {
 protected:
  void SetUp() override {
    PgDriver::SetUp();
    // The base set-up can leave db empty, and everything below uses it.
    if (!db) return;
    std::ifstream(std::string(std::getenv("DUOGRID_TEST_PGHOST")) + "/login-password") >> password;
    ASSERT_FALSE(password.empty()) << "scripts/test-server makes the role and its password";
    // The role gets USAGE so that it can reach the schema, and SELECT alone, which is why the
    // login test expects its tables to be read-only.
    Exec("GRANT USAGE ON SCHEMA \"" + db->schema() + "\" TO duogrid_login;"
         "CREATE TABLE \"Main\" (\"M_Name\" text PRIMARY KEY); CREATE TABLE \"Child\" (\"C_Name\" text PRIMARY KEY);"
         "GRANT SELECT ON \"Main\", \"Child\" TO duogrid_login");
    ::setenv("PGPASSFILE", (scratch / "no-pgpass").c_str(), 1);  // nothing but the prompt supplies one
    std::string alias = db->AliasSection("DB");
    // 14 is the length of the text searched for. Were that text not in the section, find would
    // give npos and replace would throw, so a changed alias format shows up here at once.
    alias.replace(alias.find("USER = duogrid"), 14, "USER = duogrid_login");
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test opens the alias.
    std::ofstream(scratch.configFile()) << alias;
  }
  void TearDown() override { ::unsetenv("PGPASSFILE"); }
  std::string password;
};

TEST_F(PgLogin, ThePromptIsAskedUntilThePasswordIsRightOnceForAllTablesOfTheAlias) {
  std::vector<LoginRequest> asked;
  // The first answer is wrong on purpose and the later ones are right, so the number of requests
  // shows how often a login was tried.
  LoginPrompt prompt = [&](const LoginRequest& request) -> std::optional<LoginAnswer> {
    asked.push_back(request);
    return LoginAnswer{request.user, asked.size() == 1 ? "wrong" : password};
  };
  Database database = Database::OpenAlias("DB", prompt);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].database, "DB");
  EXPECT_EQ(asked[0].user, "duogrid_login");
  // The first request comes before any refusal and has no error to show; the second carries the
  // server's reason for turning down the first answer.
  EXPECT_EQ(asked[0].error, "");
  EXPECT_NE(asked[1].error.find("password authentication failed for user \"duogrid_login\""), std::string::npos);
  auto main = database.OpenTable("Main.db");
  // The same prompt is passed again, so another login would add to the requests counted below. The
  // table held in main is what keeps the connection in use.
  auto child = Database::OpenAlias("DB", prompt).OpenTable("Child.db");
  EXPECT_EQ(asked.size(), 2u) << "one connection for the alias while its tables are open";
  EXPECT_TRUE(main->readOnly()) << "the role may only read";
  // No prompt is given here, and none is needed while the tables above are open.
  EXPECT_NE(Database::OpenAlias("DB").Location().find("as user duogrid_login"), std::string::npos);
}

// The reader in the background logs in as the user the prompt named (here one the
// server trusts), not as the alias's.
TEST_F(PgLogin, AReaderConnectsAsTheUserTheLoginNamed) {
  Database database = Database::OpenAlias("DB", [](const LoginRequest&) -> std::optional<LoginAnswer> {
    // The answer names a user other than the one in the request, and the connection has to follow
    // the answer.
    return LoginAnswer{"duogrid", "not needed"};
  });
  EXPECT_NE(database.Location().find("as user duogrid"), std::string::npos) << database.Location();
  auto main = database.OpenTable("Main.db");
  std::unique_ptr<Table> reader;
  // The reader is assigned inside the call, so a failure to connect shows as a status here and not
  // as an exception that ends the test.
  EXPECT_EQ(StatusOf([&] { reader = main->OpenReader(); }), Status::Ok);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CountAll(), 0u);
}

TEST_F(PgLogin, CancelOrNoPromptEndsInCannotConnectWithoutThePassword) {
  // A cancelled prompt is the user's own choice, so the error has no reason to add. Without a
  // prompt, as below, the context holds the one line that says why the login failed.
  EngineError cancelled = ErrorOf([] { Database::OpenAlias("DB", [](const LoginRequest&) { return std::nullopt; }); });
  EXPECT_EQ(cancelled.status(), Status::CannotConnect);
  EXPECT_EQ(cancelled.message(), "Cannot connect to database 'DB'");
  EXPECT_TRUE(cancelled.context().empty());

  EngineError refused = ErrorOf([] { Database::OpenAlias("DB"); });
  EXPECT_EQ(refused.status(), Status::CannotConnect);
  ASSERT_EQ(refused.context().size(), 1u);
  EXPECT_NE(refused.context()[0].find("no password supplied"), std::string::npos);

  int calls = 0;
  EngineError wrong = ErrorOf([&] {
    Database::OpenAlias("DB", [&](const LoginRequest& r) -> std::optional<LoginAnswer> {
      // Two guesses are refused and the third request is cancelled. Both guesses share a prefix,
      // so one search of the context and of what() finds either.
      if (++calls == 3) return std::nullopt;
      return LoginAnswer{r.user, "secret-guess-" + std::to_string(calls)};
    });
  });
  EXPECT_EQ(calls, 3);
  for (const std::string& line : wrong.context()) EXPECT_EQ(line.find("secret-guess"), std::string::npos) << line;
  EXPECT_EQ(std::string(wrong.what()).find("secret-guess"), std::string::npos);
}

// The prompt is for a password only: one the password file supplies and the server
// takes, with a refusal no password can mend, fails at once with the server's reason.
TEST_F(PgLogin, OnlyAMissingOrWrongPasswordAsksAndEveryOtherRefusalKeepsTheServersReason) {
  // Each case sets the password file, database and host, and states whether the prompt should
  // appear. Where it should, the reason is empty, because the prompt is cancelled and that leaves
  // no context to check.
  struct Case {
    const char* name;
    std::string passwordFile;  // its password; "" for none
    std::string database;
    std::string host;          // "" for the test server
    bool asked;
    std::string reason;        // in the error's context
  } cases[] = {
      {"no such database", password, "nosuchdb", "", false, "database \"nosuchdb\" does not exist"},
      {"wrong password in the file", "wrong", "duogrid", "", true, ""},
      {"no password at all", "", "duogrid", "", true, ""},
      {"no server", password, "duogrid", (scratch / "nowhere").string(), false, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are host, port, database, user and password; a star matches anything, so the one
    // line serves for every case.
    std::ofstream(scratch / "pgpass") << "*:*:*:duogrid_login:" << c.passwordFile << "\n";
    // On Unix libpq ignores a password file that the group or others may access. Without this step
    // the cases with a password would run as if they had none.
    std::filesystem::permissions(scratch / "pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", (scratch / (c.passwordFile.empty() ? "no-pgpass" : "pgpass")).c_str(), 1);
    std::string alias = db->AliasSection("DB");
    alias.replace(alias.find("USER = duogrid"), 14, "USER = duogrid_login");
    alias.replace(alias.find("DATABASE = duogrid"), 18, "DATABASE = " + c.database);
    // The host's value is not known here, so the replacement runs from "HOST = " to the end of
    // that line. A host that is an absolute path is taken by libpq as the folder of a Unix socket,
    // and a missing folder gives the expected "No such file or directory".
    if (!c.host.empty()) alias.replace(alias.find("HOST = "), alias.find('\n', alias.find("HOST = ")) - alias.find("HOST = "), "HOST = " + c.host);
    std::ofstream(scratch.configFile()) << alias;
    std::vector<LoginRequest> asked;
    EngineError e = ErrorOf([&] {
      Database::OpenAlias("DB", [&](const LoginRequest& r) -> std::optional<LoginAnswer> {
        asked.push_back(r);
        return std::nullopt;
      });
    });
    EXPECT_EQ(e.status(), Status::CannotConnect);
    EXPECT_EQ(!asked.empty(), c.asked);
    // A wrong password in the file has already been tried when the prompt first appears, so even
    // the first request carries the refusal.
    if (c.passwordFile == "wrong" && !asked.empty()) {
      EXPECT_NE(asked[0].error.find("password authentication failed"), std::string::npos) << asked[0].error;
    }
    if (c.reason.empty()) continue;
    ASSERT_EQ(e.context().size(), 1u);
    const std::string& reason = e.context()[0];
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // The reason is to be the bare message: no source location, no SQLSTATE (3D000 is the one for
    // an unknown database), and none of the tab-indented hint that libpq adds, which ends in a
    // question mark.
    EXPECT_EQ(reason.find("LOCATION"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("3D000"), std::string::npos) << reason << ": the code is not part of the message";
    EXPECT_EQ(reason.find('\t'), std::string::npos) << reason << ": no generic hint";
    EXPECT_NE(reason.back(), '?') << reason;
  }
}

TEST_F(PgDriver, AnAliasWithAPasswordIsRefused) {
  std::ofstream(scratch.configFile()) << db->AliasSection("DB") << "PASSWORD = hunter2\n";
  EngineError e = ErrorOf([] { Database::OpenAlias("DB"); });
  EXPECT_EQ(e.status(), Status::AliasPassword);
  // The error may say that a password is there but must not repeat it.
  for (const std::string& line : e.context()) EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST_F(PgDriver, ABrokenConnectionIsMadeAgainAtTheNextCall) {
  Exec("CREATE TABLE \"T\" (\"A\" text PRIMARY KEY); INSERT INTO \"T\" VALUES ('a'), ('b')");
  auto table = db->Open("T.db");
  auto cursor = table->OpenCursor();
  auto first = cursor->First(1);
  // The connection is found by its application name, which is the schema's name. The single row
  // expected proves that exactly one was ended, and that the session running this query was not
  // it.
  ASSERT_EQ(Rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + db->schema() + "'"),
            (std::vector<testing::Row>{{"t"}}));
  // The first call after the break may report it; the one after that finds the server again.
  try {
    cursor->After(first[0], 1);
  } catch (const EngineError& e) {
    EXPECT_EQ(e.status(), Status::ConnectionLost);
  }
  // The record read before the break still works as a position on the new connection, because
  // After continues from its key values. The insert that follows shows that writing works again
  // too.
  EXPECT_EQ(Column(cursor->After(first[0], 1), 0), (std::vector<std::string>{"b"}));
  EXPECT_EQ(table->Insert({"c"}).values[0], "c");
}

TEST_F(PgDriver, OtherSessionsWritesMoveTheChangeCounter) {
  Exec("CREATE TABLE \"Heard\" (\"A\" text PRIMARY KEY); CREATE TABLE \"Polled\" (\"A\" text PRIMARY KEY);" +
       NotifyTriggerSql(db->schema(), "Heard"));
  auto heard = db->Open("Heard.db");
  auto polled = db->Open("Polled.db");
  const std::int64_t h = heard->ChangeCounter(), p = polled->ChangeCounter();
  heard->Insert({"mine"});
  EXPECT_EQ(heard->ChangeCounter(), h) << "its own writes are not another's";
  Exec("INSERT INTO \"Heard\" VALUES ('a'), ('b'); INSERT INTO \"Polled\" VALUES ('a')");
  auto waitFor = [](const std::function<bool()>& done) {
    // Notifications and polls arrive late, so the condition is tried every 50 ms for about three
    // seconds and once more for the result.
    for (int i = 0; i < 60 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  // Two rows were inserted by one statement, and the counter moves by one. For the polled table
  // only some movement is required, not an amount.
  EXPECT_TRUE(waitFor([&] { return heard->ChangeCounter() == h + 1; })) << "one statement, one notification";
  EXPECT_TRUE(waitFor([&] { return polled->ChangeCounter() != p; })) << "without the trigger the window polls";
}

// A closed table is no longer listened for: what others write while it is closed is
// neither counted nor kept on the connection, which lives on for the other tables; the
// table opened again counts from nothing, and a second table of the same name keeps
// hearing when the first one closes.
TEST_F(PgDriver, AClosedTableIsNoLongerHeard) {
  Exec("CREATE TABLE \"Heard\" (\"A\" text PRIMARY KEY); CREATE TABLE \"Other\" (\"A\" text PRIMARY KEY);" +
       NotifyTriggerSql(db->schema(), "Heard"));
  auto other = db->Open("Other.db");  // keeps the connection open while Heard is closed
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 60 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  auto heard = db->Open("Heard.db");
  const std::int64_t h = heard->ChangeCounter();
  Exec("INSERT INTO \"Heard\" VALUES ('a')");
  // The counter has to have moved before the close; otherwise the 0 expected after reopening would
  // not show that counting starts afresh.
  ASSERT_TRUE(waitFor([&] { return heard->ChangeCounter() == h + 1; }));
  heard.reset();
  Exec("INSERT INTO \"Heard\" VALUES ('b'); INSERT INTO \"Heard\" VALUES ('c')");
  other->OpenCursor()->First(1);  // a round trip on the connection, which would receive them
  heard = db->Open("Heard.db");
  EXPECT_EQ(heard->ChangeCounter(), 0) << "neither the writes before it closed nor those while it was closed";

  auto second = db->Open("Heard.db");
  // Two tables of the name are open now, and closing the first must not end the listening that the
  // second relies on. The baseline is read after the close, so only the write below can move it.
  heard.reset();
  const std::int64_t s = second->ChangeCounter();
  Exec("INSERT INTO \"Heard\" VALUES ('d')");
  EXPECT_TRUE(waitFor([&] { return second->ChangeCounter() == s + 1; })) << "the other table of the name still hears";
}

}  // namespace
}  // namespace engine
