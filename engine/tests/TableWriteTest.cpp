// Writes, on each driver: what an insert stores and returns, the engine's message for
// each broken rule of the table, an update or delete of a record someone else changed,
// and a lock that does not clear.
#include <gtest/gtest.h>

#include "engine/SqliteTable.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "engine/tests/support/TestDatabase.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::ScratchFolder;
using testing::SqlFile;
using testing::ErrorOf;
using testing::StatusOf;

// Each test gets its own database and one table, with the driver as the test parameter. The
// table's columns carry the rules the tests break: a primary key, defaults, a named check, a link
// to the table itself and, through an index, unique codes. Tests write through table_ and check
// the result through Rows, which reads with the driver's own client.
class TableWrite : public testing::OnBothDrivers {
 protected:
  void SetUp() override {
    OnBothDrivers::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function, so this one still runs on
    // after a skip; without the check it would use a null db.
    if (!db) return;
    // Values are given by position in this column order: 0 M_Name, 1 Kind, 2 Qty, 3 Code, 4
    // Parent, 5 Note. The indexes used in the tests below depend on it.
    db->CreateTable("Main", "\"M_Name\" VARCHAR(30) NOT NULL PRIMARY KEY, \"Kind\" TEXT DEFAULT 'plain',"
                            " \"Qty\" INTEGER CONSTRAINT qty_positive CHECK (\"Qty\" > 0), \"Code\" TEXT,"
                            " \"Parent\" TEXT REFERENCES \"Main\"(\"M_Name\"), \"Note\" TEXT NOT NULL DEFAULT ''");
    db->Exec("Main.db", "CREATE UNIQUE INDEX \"indCode\" ON \"Main\"(\"Code\" COLLATE NOCASE)");
    table_ = db->Open("Main.db");
  }
  std::vector<testing::Row> Rows(const std::string& sql) { return db->Rows("Main.db", sql); }
  std::unique_ptr<Table> table_;
};

TEST_P(TableWrite, InsertLeavesBlanksToTheDefaultsAndReturnsTheStoredRecord) {
  // "007" goes into an INTEGER column, so it comes back as "7". Kind and Note have defaults and
  // get them; Code and Parent have none and stay blank.
  Record stored = table_->Insert({"Ann", std::nullopt, "007", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(stored.values, (Values{"Ann", "plain", "7", std::nullopt, std::nullopt, ""}));
  EXPECT_EQ(table_->Reread(stored), stored);
  // Asks for the type as well as the value, to tell a stored number from the text "7". The names
  // are quoted for the server, which would otherwise fold them to lower case.
  auto rows = Rows(db->server() ? "SELECT \"M_Name\", \"Kind\", \"Qty\", pg_typeof(\"Qty\")::text FROM \"Main\""
                                : "SELECT M_Name, Kind, Qty, typeof(Qty) FROM Main");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (testing::Row{"Ann", "plain", "7", "integer"}));
  EXPECT_EQ(StatusOf([&] { table_->Insert({"Bob"}); }), Status::FieldCount);
}

TEST_P(TableWrite, BrokenRulesGiveTheEnginesMessageNamingTableAndKey) {
  table_->Insert({"Ann", std::nullopt, "1", "C1", std::nullopt, std::nullopt});
  struct Case {
    const char* what;
    Values values;
    Status status;
    const char* message;
    std::vector<std::string> context;
  } cases[] = {
      {"primary key", {"Ann", {}, {}, {}, {}, {}}, Status::KeyViolation, "Key violation",
       {"Table: Main.db", "Key: M_Name"}},
      {"unique index, other case", {"Bob", {}, {}, "c1", {}, {}}, Status::KeyViolation, "Key violation",
       {"Table: Main.db", "Key: Code"}},
      {"not null without default", {std::nullopt, {}, {}, {}, {}, {}}, Status::RequiredField, "Field value required",
       {"Table: Main.db", "Field: M_Name"}},
      {"check", {"Cid", {}, "0", {}, {}, {}}, Status::CheckFailed, "The record fails a check of the table",
       {"Table: Main.db", "Check: qty_positive"}},
      {"foreign key", {"Dan", {}, {}, {}, "Nobody", {}}, Status::ForeignKey,
       "The record's link to another table is not valid", {"Table: Main.db"}},
  };
  // Each case breaks one rule only, because its blanks break none: a null Qty passes the check, a
  // null Parent links to nothing and null codes do not clash in the unique index.
  for (const auto& c : cases) {
    EngineError e = ErrorOf([&] { table_->Insert(c.values); });
    EXPECT_EQ(e.status(), c.status) << c.what;
    EXPECT_EQ(e.message(), c.message) << c.what;
    EXPECT_EQ(e.context(), c.context) << c.what;
  }
  // Only Ann is left: no refused insert stored anything.
  EXPECT_EQ(Rows("SELECT count(*) FROM \"Main\"")[0][0], "1");
}

TEST_P(TableWrite, UpdateWritesOnlyOverTheRecordAsItWasRead) {
  Record ann = table_->Insert({"Ann", std::nullopt, "5", "C1", std::nullopt, std::nullopt});
  Record bob = table_->Insert({"Bob", std::nullopt, "6", "C2", std::nullopt, std::nullopt});
  Values changed = ann.values;
  changed[3] = "C9";
  changed[1] = std::nullopt;  // blank on update: stored as blank, no default
  Record stored = table_->Update(ann, changed);
  EXPECT_EQ(stored.values, changed);
  EXPECT_EQ(NumberOf(stored), NumberOf(ann));

  Values clash = bob.values;
  clash[0] = "Ann";
  // The refused rename must leave Bob as he was, since the unchanged write further down still
  // expects the record as first read.
  EXPECT_EQ(StatusOf([&] { table_->Update(bob, clash); }), Status::KeyViolation);
  // The row is still there but holds C9 and a blank Kind where ann has C1 and "plain", hence
  // RecordChanged and not RecordDeleted.
  EXPECT_EQ(StatusOf([&] { table_->Update(ann, changed); }), Status::RecordChanged) << "ann as first read";
  EXPECT_EQ(StatusOf([&] { table_->Delete(ann); }), Status::RecordChanged);
  // Reread goes by the identity alone: given the outdated ann, it returns the record as it is now.
  EXPECT_EQ(table_->Reread(ann), stored);
  table_->Delete(stored);
  EXPECT_FALSE(table_->Reread(ann));
  EXPECT_EQ(StatusOf([&] { table_->Update(stored, changed); }), Status::RecordDeleted);
  EXPECT_EQ(StatusOf([&] { table_->Delete(stored); }), Status::RecordDeleted);
  // Writing a record over itself unchanged checks it too.
  EXPECT_EQ(table_->Update(bob, bob.values), bob);
  EXPECT_EQ(StatusOf([&] { table_->Update(stored, stored.values); }), Status::RecordDeleted);
}

// One table writes many times with statements it keeps: each write stores exactly its
// own values, whatever the writes before it left blank or changed.
TEST_P(TableWrite, WritesOfDifferentShapesOneAfterAnotherStoreTheirOwnValues) {
  const std::optional<std::string> _;
  // E names A as its parent, so A has to be inserted before it.
  const Values inserts[] = {
      {"A", "k1", "1", "c1", _, "n1"}, {"B", _, "2", _, _, "n2"}, {"C", "k3", _, "c3", _, _},
      {"D", _, "4", _, _, "n4"},       {"E", "k5", "5", "c5", "A", "n5"}, {"F", "k6", _, "c6", _, _},
  };
  std::vector<Record> stored;
  for (const Values& v : inserts) {
    stored.push_back(table_->Insert(v));
    Values expected = v;
    if (!expected[1]) expected[1] = "plain";
    if (!expected[5]) expected[5] = "";
    EXPECT_EQ(stored.back().values, expected) << *v[0];
    EXPECT_EQ(table_->Reread(stored.back()), stored.back()) << *v[0];
  }
  // Updates alternate between the fields they change; blanks in the record before them vary too.
  const std::vector<std::pair<std::size_t, std::optional<std::string>>> updates[] = {
      {{3, "x1"}}, {{2, "9"}}, {{3, "x3"}, {1, _}}, {{2, "8"}}, {{1, "k"}, {3, _}, {5, "m"}}, {{3, "x6"}},
  };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    Values after = stored[i].values;
    // For C (i = 2), Code goes from "c3" to "x3" and Kind from "k3" to blank; its other fields
    // keep what was stored.
    for (const auto& [field, value] : updates[i]) after[field] = value;
    stored[i] = table_->Update(stored[i], after);
    EXPECT_EQ(stored[i].values, after) << i;
    EXPECT_EQ(table_->Reread(stored[i]), stored[i]) << i;
  }
  // A stale record is still refused by a statement used before with other values.
  Values stale = stored[1].values;
  stale[2] = "2";
  // B's Qty is 9 since its update, so a record claiming 2 no longer matches. The new values carry
  // A's key, yet the answer is RecordChanged, not a key violation.
  EXPECT_EQ(StatusOf([&] { table_->Update({stored[1].id, stale}, stored[0].values); }), Status::RecordChanged);
  // Goes from last to first so that E is deleted before A, the record it links to. The test i-- >
  // 0 compares before it decrements, so the unsigned index runs 5 to 0 and the loop ends without
  // wrapping.
  for (std::size_t i = stored.size(); i-- > 0;) {
    // Every record was changed by its update, so the values it was inserted with are out of date
    // for all of them.
    EXPECT_EQ(StatusOf([&] { table_->Delete({stored[i].id, inserts[i]}); }), Status::RecordChanged) << i;
    table_->Delete(stored[i]);
    EXPECT_FALSE(table_->Reread(stored[i])) << i;
  }
}

// Values stored by another tool as numbers or blobs are read as text; writing over
// such a record must still recognise it as unchanged.
TEST(SqliteTableWrite, RecordsHoldingNumbersAndBlobsCanBeUpdatedAndDeleted) {
  ScratchFolder scratch;
  SqlFile other(scratch / "Mixed.db");
  other.Exec("CREATE TABLE Mixed(R REAL, U, N NUMERIC, T TEXT);"
             "INSERT INTO Mixed VALUES (1.0/3, 42, 1e20, 'a'), (0.1, X'414243', '12.50', 'b'), (-0.0, 2.5, 7, 'c')");
  auto mixed = SqliteTable::Open(scratch / "Mixed.db", "Mixed.db");
  for (std::int64_t rowid : {1, 2, 3}) {
    Record r = *mixed->Read(rowid);
    Values after = r.values;
    // Only T changes, so R, U and N must match what is stored although they were read as text: a
    // third, a blob, 1e20 or a negative zero.
    after[3] = "changed";
    EXPECT_EQ(StatusOf([&] { mixed->Update(r, after); }), Status::Ok) << rowid;
    // Reads the record again because r still holds the old T and would be refused as changed.
    EXPECT_EQ(StatusOf([&] { mixed->Delete(*mixed->Read(rowid)); }), Status::Ok) << rowid;
  }
  EXPECT_TRUE(other.Rows("SELECT * FROM Mixed").empty());
}

TEST_P(TableWrite, AnotherConnectionsChangeIsNeverOverwritten) {
  Record ann = table_->Insert({"Ann", std::nullopt, "5", "C1", std::nullopt, std::nullopt});
  Record bob = table_->Insert({"Bob", std::nullopt, "6", "C2", std::nullopt, std::nullopt});
  struct Case {
    const char* what;
    std::string sql;
    Status status;
  } cases[] = {
      {"only the case of a value", "UPDATE \"Main\" SET \"Code\" = 'c1' WHERE \"M_Name\" = 'Ann'", Status::RecordChanged},
      {"another field", "UPDATE \"Main\" SET \"Note\" = 'theirs' WHERE \"M_Name\" = 'Ann'", Status::RecordChanged},
      {"deleted", "DELETE FROM \"Main\" WHERE \"M_Name\" = 'Ann'", Status::RecordDeleted},
      // After a rebuild the identity (SQLite's rowid, the server's key) names another record.
      {"identity reused",
       db->server() ? "DELETE FROM \"Main\" WHERE \"M_Name\" = 'Ann'; UPDATE \"Main\" SET \"M_Name\" = 'Ann' WHERE \"M_Name\" = 'Bob'"
                    : "DELETE FROM Main WHERE M_Name = 'Ann'; UPDATE Main SET rowid = " + std::to_string(NumberOf(ann)) +
                          " WHERE M_Name = 'Bob'",
       Status::RecordChanged},
  };
  // Puts both records back under their first identities, with the rowids written out on SQLite.
  // Kind and Note are left to their defaults, which is what ann holds.
  const std::string reset =
      db->server() ? "DELETE FROM \"Main\"; INSERT INTO \"Main\"(\"M_Name\", \"Qty\", \"Code\") VALUES ('Ann', 5, 'C1'), ('Bob', 6, 'C2')"
                   : "DELETE FROM Main; INSERT INTO Main(rowid, M_Name, Qty, Code) VALUES (" + std::to_string(NumberOf(ann)) +
                         ", 'Ann', 5, 'C1'), (" + std::to_string(NumberOf(bob)) + ", 'Bob', 6, 'C2')";
  // Includes the rowid on SQLite, so that a record moved to another identity would show as a
  // difference too.
  const std::string all = db->server() ? "SELECT * FROM \"Main\" ORDER BY \"M_Name\"" : "SELECT rowid, * FROM Main ORDER BY rowid";
  for (const auto& c : cases) {
    db->Exec("Main.db", reset);
    // Makes sure the reset gave back exactly ann; otherwise a refusal below could come from the
    // reset and not from the other connection's change.
    ASSERT_EQ(table_->Reread(ann), ann);
    db->Exec("Main.db", c.sql);
    // Taken after the other connection's change, so the comparison at the end shows that neither
    // refused write touched anything. With the identity reused, a delete by identity alone would
    // have removed Bob's record.
    auto before = Rows(all);
    Values mine = ann.values;
    mine[5] = "mine";
    EXPECT_EQ(StatusOf([&] { table_->Update(ann, mine); }), c.status) << c.what;
    EXPECT_EQ(StatusOf([&] { table_->Delete(ann); }), c.status) << c.what;
    EXPECT_EQ(Rows(all), before) << c.what;
  }
}

TEST_P(TableWrite, ALockThatDoesNotClearIsReported) {
  Record ann = table_->Insert({"Ann", std::nullopt, "5", "C1", std::nullopt, std::nullopt});
  // A second table that gives up on a lock after 30 ms, to keep the test short.
  auto quick = db->Open("Main.db", {.busyTimeoutMs = 30});
  // Another process writing (SQLite), another session holding the table against writes (server).
  db->Exec("Main.db", db->server() ? "BEGIN; LOCK TABLE \"Main\" IN EXCLUSIVE MODE"
                                   : "BEGIN IMMEDIATE; INSERT INTO Main(M_Name) VALUES ('Held')");
  EXPECT_EQ(StatusOf([&] { quick->Insert({"Bob", {}, {}, {}, {}, {}}); }), Status::Locked);
  EXPECT_EQ(StatusOf([&] { quick->Delete(ann); }), Status::Locked);
  EXPECT_EQ(quick->Reread(ann), ann) << "readers are not blocked by a writer";
  // The transaction begun above stays open across the calls until here. The insert that follows
  // shows that quick still works after being refused.
  db->Exec("Main.db", "COMMIT");
  EXPECT_EQ(StatusOf([&] { quick->Insert({"Bob", {}, {}, {}, {}, {}}); }), Status::Ok);
}

// The empty prefix leaves the suite's name as it is, and DriverName ends each test's name with its
// driver.
INSTANTIATE_TEST_SUITE_P(, TableWrite, testing::BothDrivers(), testing::DriverName);

}  // namespace
}  // namespace engine
