// Other users' writes on a server table show without a user action: through the notify
// trigger at the next check, and without it by the window's polling, within a second or
// so. (SQLite's other writers: OtherWritersTest.) Runs on the test server.
#include <chrono>
#include <thread>

#include "data/tests/Fixture.h"
#include "engine/PgSchema.h"
#include "engine/tests/support/TestDatabase.h"

namespace data::testing {
namespace {

class OtherSessionsTest : public engine::testing::OnServer, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    OnServer::SetUp();
    if (!db) return;
    db->CreateTable("Main", "\"M_Name\" VARCHAR(30) PRIMARY KEY, \"Note\" VARCHAR(30)");
    db->Exec("", "INSERT INTO \"Main\" VALUES ('a', 'n-a'), ('b', 'n-b'), ('c', 'n-c')");
    if (GetParam()) db->Exec("", engine::NotifyTriggerSql(db->schema(), "Main"));
    table.SetName("tblMain");
    table.SetDatabaseName("DB");
    table.SetTableName("Main.db");
    source.SetDataSet(&table);
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    table.Open();
  }
  // Checks as the forms' timer does (four times a second) until the window changed.
  bool ShowsWithin(std::chrono::milliseconds time) {
    for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;) {
      if (table.CheckForChanges()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }
  TTable table;
  TDataSource source;
  RecordingLink link;
};

TEST_P(OtherSessionsTest, AnotherSessionsWritesShowAroundTheCurrentRecord) {
  table.Next();
  ASSERT_EQ(Cell(link, 1), "b");
  db->Exec("", "INSERT INTO \"Main\" VALUES ('ab', 'new'); UPDATE \"Main\" SET \"Note\" = 'theirs' WHERE \"M_Name\" = 'b'");
  ASSERT_TRUE(ShowsWithin(std::chrono::seconds(3)));
  EXPECT_EQ(Cell(link, 1), "ab");
  EXPECT_EQ(table.FieldByName("M_Name")->AsString(), "b") << "the current record stays";
  EXPECT_EQ(table.FieldByName("Note")->AsString(), "theirs");
  if (GetParam()) {
    table.Insert();  // its own write: heard by nobody but the others
    table.FieldByName("M_Name")->SetAsString("mine");
    table.Post();
    EXPECT_FALSE(ShowsWithin(std::chrono::milliseconds(600))) << "a notification of its own is no news";
  }
}

INSTANTIATE_TEST_SUITE_P(, OtherSessionsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Notified" : "Polled"; });

}  // namespace
}  // namespace data::testing
