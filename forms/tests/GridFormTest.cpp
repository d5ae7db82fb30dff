// A form as the program builds one: a real grid over a real table, wired in OnCreate,
// and a button handler that adds a record. Its failures reach the error box, and the
// form goes down cleanly with its grid still bound.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/DBGrid.h"
#include "forms/Edit.h"
#include "support/ModalBoxWatcher.h"
#include "ui_GridForm.h"

using Row = engine::testing::Row;

// SetUp has to assign this before CreateForm, because FormCreate has no parameter that could carry
// the path.
std::string tableFolder;  // where FormCreate finds Main.db

class TGridForm : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* dsMain MEMBER dsMain)
  Q_PROPERTY(forms::TDBGrid* dbGrdMain MEMBER dbGrdMain)
  Q_PROPERTY(data::TTable* tblMain MEMBER tblMain)
  Q_PROPERTY(forms::TEdit* edtM_Name MEMBER edtM_Name)
  Q_PROPERTY(forms::TButton* btnAddM_Name MEMBER btnAddM_Name)
 public:
  // No code in this class assigns these pointers. The MEMBER properties above let them be set by
  // name through Qt's property system, so a member and its property must be renamed together.
  data::TDataSource* dsMain = nullptr;
  forms::TDBGrid* dbGrdMain = nullptr;
  data::TTable* tblMain = nullptr;
  forms::TEdit* edtM_Name = nullptr;
  forms::TButton* btnAddM_Name = nullptr;

  explicit TGridForm(data::TComponent* Owner) : forms::TForm(Owner) { Ui::GridForm().setupUi(this); }

 public slots:
  // The folder and the table name are set before the table is activated, and the grid is joined
  // last, to a table that is already open.
  void FormCreate(QObject*) {
    tblMain->SetDatabaseName(tableFolder);
    tblMain->SetTableName("Main.db");
    tblMain->SetActive(true);
    dsMain->SetDataSet(tblMain);
    dbGrdMain->SetDataSource(dsMain);
  }
  // Nothing is caught here: when Post throws, the exception leaves the handler with the appended
  // record still pending.
  void btnAddM_NameClick(QObject*) {
    tblMain->Append();
    tblMain->FieldByName("M_Name")->SetAsString(edtM_Name->Text());
    tblMain->Post();
  }
};

class GridFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to exist before the form is created, since FormCreate opens it. NOT NULL on
    // M_Name is the rule that the failing handler test runs into.
    engine::testing::SqlFile(scratch / "Main.db")
        .Exec("CREATE TABLE Main(M_Name VARCHAR(10) NOT NULL); INSERT INTO Main VALUES('Alpha');");
    tableFolder = scratch.path().string();
    forms::Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    form->show();
    form->activateWindow();
    // Qt reports a focus widget only while one of its windows is active, so the focus check and
    // the typed keys depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // A test may destroy the form itself if it then sets the pointer to null, as deleting null does
  // nothing.
  void TearDown() override { delete form; }

  // Reads the file through SqlFile and not through the form's table, so a record still pending in
  // tblMain does not appear. Ordering by rowid lists the rows as they were inserted.
  std::vector<Row> Names() {
    return engine::testing::SqlFile(scratch / "Main.db").Rows("SELECT M_Name FROM Main ORDER BY rowid");
  }
  void ClickAdd() {
    // The click goes to the window, which finds the button under the point as for a real mouse.
    // geometry() is relative to the button's parent, so the point is right only while the button
    // lies directly on the form.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                      form->btnAddM_Name->geometry().center());
  }

  engine::testing::ScratchFolder scratch;
  TGridForm* form = nullptr;
};

TEST_F(GridFormTest, TheGridShowsTheTableAndTheButtonAddsWhatWasTyped) {
  EXPECT_EQ(QApplication::focusWidget(), form->dbGrdMain);  // first in tab order
  EXPECT_EQ(form->dbGrdMain->accessibleName(), "dbGrdMain");
  EXPECT_EQ(form->dbGrdMain->CellText(0, 0), "Alpha");

  form->edtM_Name->setFocus();
  // With the old text selected, the first key replaces it, so the edit ends up holding just
  // "Beta".
  form->edtM_Name->selectAll();
  for (char c : std::string("Beta")) QTest::keyClick(form->windowHandle(), c);
  ClickAdd();
  EXPECT_EQ(Names(), (std::vector<Row>{{"Alpha"}, {"Beta"}}));
  EXPECT_EQ(form->dbGrdMain->RowCount(), 2);
}

TEST_F(GridFormTest, AFailingHandlerShowsTheDataLayersMessageAndLeavesTheRecordPending) {
  form->edtM_Name->SetText("");
  // The watcher must exist before the click: the modal box keeps ClickAdd from returning until
  // something answers it.
  forms::testing::ModalBoxWatcher boxes;
  ClickAdd();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Field 'M_Name' must have a value.");
  // Append put the table in insert state and the failed Post did not take it out, so the record
  // can still be corrected or cancelled.
  EXPECT_EQ(form->tblMain->State(), data::TDataSetState::dsInsert);
  EXPECT_EQ(forms::Application->ExceptionsPastQt(), 0);
  EXPECT_EQ(Names(), (std::vector<Row>{{"Alpha"}}));
}

TEST_F(GridFormTest, DestroyingTheFormWithABoundGridDropsThePendingRecord) {
  form->tblMain->Append();
  form->tblMain->FieldByName("M_Name")->SetAsString("Pending");
  delete form;
  // Without this, TearDown would delete the form a second time.
  form = nullptr;
  EXPECT_EQ(Names(), (std::vector<Row>{{"Alpha"}}));
}

// A dark desktop: the form, its controls and the grids' title rows take the new colours
// and are painted again.
TEST_F(GridFormTest, ColoursFollowTheDesktopPalette) {
  // The palette belongs to the whole application, so it is kept here and put back on the last
  // line. The checks between are EXPECTs, which carry on after a failure and so still reach that
  // line.
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Button, QColor(40, 44, 52));
  dark.setColor(QPalette::Window, QColor(40, 44, 52));
  dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
  dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
  dark.setColor(QPalette::Base, QColor(20, 22, 26));
  struct PaintCount : QObject {
    int paints = 0;
    // Returning false passes the event on, so the widgets still paint while they are counted.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  PaintCount formPaints, gridPaints;
  form->installEventFilter(&formPaints);
  // A scroll area paints its contents on its viewport, so a filter on the grid itself would miss
  // those paint events.
  form->dbGrdMain->viewport()->installEventFilter(&gridPaints);
  QApplication::setPalette(dark);
  // Repaints are queued, so the event loop has to run before the counts can rise.
  QTest::qWait(50);
  EXPECT_GT(formPaints.paints, 0);
  EXPECT_GT(gridPaints.paints, 0);
  // Pixel (10, 10) must stay free of controls, since it stands for the form's own background.
  EXPECT_EQ(form->grab().toImage().pixelColor(10, 10), QColor(40, 44, 52));
  EXPECT_EQ(form->palette().color(QPalette::WindowText), QColor(220, 220, 220));
  for (QWidget* control : form->Controls()) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->palette().color(QPalette::Button), QColor(40, 44, 52));
  }
  EXPECT_EQ(form->dbGrdMain->TitleRow()->palette().color(QPalette::Button), QColor(40, 44, 52));
  QApplication::setPalette(light);
}

#include "GridFormTest.moc"
