// The window on a server whose connection breaks while it is idle. A break mended at
// once shows nothing, and the grid shows what another user wrote meanwhile. One that
// lasts shows one box that blocks nothing; a post meanwhile fails with its own error box
// and the record stays pending; once the connection is made again the box closes by
// itself and the grid shows what was written meanwhile, without a key. The program logs
// in as a role of the test's own, whose logins the test refuses for a while (NOLOGIN).
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/PgSchema.h"
#include "engine/Sql.h"

namespace program::testing {
namespace {

using data::TDataSetState;
using Texts = std::vector<std::string>;

constexpr int kBackWithin = 5000;  // ms after the server takes logins again

class ConnectionTest : public ProgramTest {
 public:
  void SetUp() override {
    server = engine::testing::TestDatabase::Make(engine::testing::Driver::Postgres, scratch);
    if (!server) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    role = server->schema() + "_window";
    const std::string schema = engine::QuoteIdentifier(server->schema()), r = engine::QuoteIdentifier(role);
    MakeDemoTables();
    server->Exec("", "CREATE ROLE " + r + " LOGIN; GRANT USAGE ON SCHEMA " + schema + " TO " + r +
                         "; GRANT ALL ON ALL TABLES IN SCHEMA " + schema + " TO " + r +
                         "; GRANT ALL ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + r + ";" +
                         engine::NotifyTriggerSql(server->schema(), "Main") + ";" +
                         engine::NotifyTriggerSql(server->schema(), "Child") + "; INSERT INTO \"Main\" VALUES ('Alpha')");
    std::string alias = server->AliasSection("DB");
    alias.replace(alias.find("USER = duogrid"), 14, "USER = " + role);
    std::ofstream(scratch.configFile()) << alias;
    StartProgram();
  }
  void TearDown() override {
    if (!server) return;
    delete Form1;
    Form1 = nullptr;
    SetLogins(true);
    server->Exec("", "DROP OWNED BY " + engine::QuoteIdentifier(role) + "; DROP ROLE " + engine::QuoteIdentifier(role));
  }
  void SetLogins(bool allowed) {
    server->Exec("", "ALTER ROLE " + engine::QuoteIdentifier(role) + (allowed ? " LOGIN" : " NOLOGIN"));
  }
  void EndSessions() {
    server->Rows("", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {role});
  }
  static std::vector<QMessageBox*> Boxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    return boxes;
  }
  bool MasterShows(const Texts& names, int ms) {
    return QTest::qWaitFor([&] { return GridColumn(Form1->dbGrdMain, 0) == names; }, ms);
  }
  std::string role;
};

TEST_F(ConnectionTest, ABreakMendedAtOnceShowsNothingAndTheGridShowsWhatWasWrittenMeanwhile) {
  ASSERT_TRUE(MasterShows({"Alpha"}, 5000));
  EndSessions();
  server->Exec("", "INSERT INTO \"Main\" VALUES ('Beta')");  // while the window has no connection
  EXPECT_TRUE(MasterShows({"Alpha", "Beta"}, kBackWithin)) << "without a key";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConnectionTest, ABreakThatLastsIsShownOnceBlocksNothingAndEndsByItself) {
  ASSERT_TRUE(MasterShows({"Alpha"}, 5000));
  Key(Form1->dbGrdMain, Qt::Key_Insert);  // a record being typed when the connection breaks
  Type(Form1->dbGrdMain, "Gamma");
  SetLogins(false);
  EndSessions();
  ASSERT_TRUE(QTest::qWaitFor([] { return !Boxes().empty(); }, 10000)) << "the window says so";
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string said = Boxes()[0]->text().toStdString();
  EXPECT_EQ(said.rfind("The connection to the database server was lost\nDatabase: DB\n", 0), 0u) << said;
  EXPECT_NE(said.find("is not permitted to log in"), std::string::npos) << said;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box blocks nothing";

  forms::testing::ModalBoxWatcher boxes;
  Key(Form1->dbGrdMain, Qt::Key_Up);  // leaving the record posts it
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("The connection to the database server was lost", 0), 0u) << boxes.Boxes()[0].text;
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Gamma") << "the record stays pending";
  QTest::qWait(300);
  EXPECT_EQ(Boxes().size(), 1u) << "said once";
  for (int i = 0; i < 2 && Form1->tblMain->State() != TDataSetState::dsBrowse; ++i)
    Key(Form1->dbGrdMain, Qt::Key_Escape);  // the editor, then the record
  EXPECT_EQ(GridColumn(Form1->dbGrdMain, 0), Texts{"Alpha"}) << "the grid keeps what it holds";

  server->Exec("", "INSERT INTO \"Main\" VALUES ('Delta')");
  SetLogins(true);
  EXPECT_TRUE(MasterShows({"Alpha", "Delta"}, kBackWithin)) << "without a key";
  EXPECT_TRUE(QTest::qWaitFor([] { return Boxes().empty(); }, 1000)) << "the box closes once it is back";
  SetEditText(Form1->edtM_Name, "Gamma");
  EXPECT_TRUE(ClickAndCollectErrors(Form1->btnAddM_Name).empty());
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\" ORDER BY 1"), (std::vector<Row>{{"Alpha"}, {"Delta"}, {"Gamma"}}));
}

}  // namespace
}  // namespace program::testing
