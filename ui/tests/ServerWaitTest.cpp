// A post on a server that meets another session's lock waits about a second as on SQLite:
// the window paints under the wait cursor meanwhile,
// and then the post fails with the engine's message and the record stays pending.
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "data/Table.h"

namespace program::testing {
namespace {

using data::TDataSetState;
using Texts = std::vector<std::string>;

bool WaitCursorShows() {
  return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

class PaintsWhileWaiting : public QObject {
 public:
  explicit PaintsWhileWaiting(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && WaitCursorShows()) ++count;
    return false;
  }
};

class ServerWaitTest : public ProgramTest {
 public:
  void SetUp() override {
    server = engine::testing::TestDatabase::Make(engine::testing::Driver::Postgres, scratch);
    if (!server) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    server->WriteAlias();
    MakeDemoTables();
    server->Exec("", "INSERT INTO \"Main\" VALUES ('Alpha'), ('Beta')");
    StartProgram();
  }
};

TEST_F(ServerWaitTest, WhileAPostWaitsForAnotherSessionsLockTheWindowPaintsUnderTheWaitCursor) {
  server->Exec("", "BEGIN; LOCK TABLE \"Main\" IN SHARE MODE");  // reads go on, writes wait
  SetEditText(Form1->edtM_Name, "Delta");
  forms::TDBGrid* master = Form1->dbGrdMain;
  PaintsWhileWaiting paints(master->viewport());
  int probes = 0;
  QTimer probe;  // a timer of the test's own: it runs between the waits' slices
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!WaitCursorShows()) return;
    ++probes;
    master->viewport()->update();
  });
  probe.start(0);
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name),
            Texts{"Table is busy: another process holds its lock\nTable: Main.db."});
  probe.stop();
  server->Exec("", "COMMIT");
  EXPECT_FALSE(WaitCursorShows());
  EXPECT_GT(probes, 1) << "the event loop did not run during the wait";
  EXPECT_GT(paints.count, 0) << "no paint reached the grid during the wait";
  EXPECT_EQ(Form1->tblMain->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Form1->tblMain->FieldByName("M_Name")->AsString(), "Delta");
  SetEditText(Form1->edtM_Name, "Epsilon");
  EXPECT_EQ(ClickAndCollectErrors(Form1->btnAddM_Name), Texts{}) << "the next click posts it, then adds its own";
  EXPECT_EQ(Rows("Main.db", "SELECT \"M_Name\" FROM \"Main\" ORDER BY 1"),
            (std::vector<Row>{{"Alpha"}, {"Beta"}, {"Delta"}, {"Epsilon"}}));
}

}  // namespace
}  // namespace program::testing
