/*
 * Gives each test a scratch folder, an alias that points to it, and helpers that drive the real
 * window with mouse and key events. A test first makes its tables and settings, then calls
 * StartProgram, and only then uses the input helpers, which need the window. Exec and Rows go to
 * the server when one is set and otherwise straight to the SQLite files, so a test can compare
 * what is stored with what the grids show.
 */
#include "ProgramFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "engine/tests/support/Unwritable.h"
#include "forms/Application.h"

namespace program::testing {

ProgramTest::ProgramTest() {
  std::filesystem::create_directories(folder);
  std::ofstream(scratch.configFile()) << "[DB]\nDRIVER = SQLITE\nPATH = " << folder.string() << "\n";
}

ProgramTest::~ProgramTest() {
  // Deleting null does nothing, so a test may have closed the window itself. The form goes here,
  // before the fixture's members are destroyed.
  delete Form1;
  Form1 = nullptr;
}

// An empty text skips its table, so a test can make just one of the two.
void ProgramTest::MakeTables(const std::string& mainSql, const std::string& childSql) {
  if (!mainSql.empty()) Exec("Main.db", mainSql);
  if (!childSql.empty()) Exec("Child.db", childSql);
}

void ProgramTest::MakeDemoTables() {
  if (!server) return MakeTables(kMainSchema, kChildSchema);
  // As duogrid-admin demo makes them: the names under the case-blind collation.
  server->CreateTable("Main", "\"M_Name\" VARCHAR(30) COLLATE nocase NOT NULL PRIMARY KEY");
  server->CreateTable("Child", "\"C_Name\" VARCHAR(30) COLLATE nocase, \"C_Info\" VARCHAR(80)");
  server->Exec("", "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\", rowid)");
}

void ProgramTest::Exec(const std::string& file, const std::string& sql) {
  if (server) return server->Exec(file, sql);
  engine::testing::SqlFile(folder / file).Exec(sql);
}

std::vector<Row> ProgramTest::Rows(const std::string& file, const std::string& sql) {
  if (server) return server->Rows(file, sql);
  return engine::testing::SqlFile(folder / file).Rows(sql);
}

void ProgramOnBothDrivers::SetUp() {
  // With server left null, Exec and Rows work on the files in the scratch folder.
  if (GetParam() == engine::testing::Driver::Sqlite) return;
  server = engine::testing::TestDatabase::Make(GetParam(), scratch);
  if (!server) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
  server->WriteAlias();
}

void ProgramTest::PointAliasElsewhere() {
  // Opening the stream truncates the file, so the DB section written by the constructor is gone
  // and only Other remains.
  std::ofstream(scratch.configFile()) << "[Other]\nDRIVER = SQLITE\nPATH = " << folder.string() << "\n";
}

bool ProgramTest::MakeReadOnly(const std::string& file) { return engine::testing::MakeUnwritable(folder / file); }

void ProgramTest::StartProgram() {
  // Must exist before the form is created, since boxes raised during creation are the ones to
  // catch.
  forms::testing::ModalBoxWatcher boxes;
  boxes.SetOnShown([this](QMessageBox*, const forms::testing::ModalBox&) {
    visibleAtStartupBox.push_back(Form1 != nullptr && Form1->isVisible());
  });
  forms::Application->CreateForm(Form1);
  // Copied before show, so a box raised later is not counted as a start-up box.
  startupBoxes = boxes.Boxes();
  ASSERT_NE(Form1, nullptr);
  Form1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->activateWindow();
  // Key events follow the focus, which needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
}

void ProgramTest::Click(QWidget* widget) {
  QWidget* window = widget->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget->mapTo(window, widget->rect().center()));
}

void ProgramTest::ClickCell(forms::TDBGrid* grid, int row, int field) {
  QWidget* window = grid->window();
  // The cell's rectangle is in viewport coordinates, so the mapping to the window starts from the
  // viewport, not the grid.
  const QPoint inViewport = grid->CellRect(row, field).center();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    grid->viewport()->mapTo(window, inViewport));
}

void ProgramTest::Key(QWidget* focus, int key, Qt::KeyboardModifiers modifiers) {
  // Null sends the key to whatever has the focus. Focus already inside the widget is left there,
  // because moving it to the grid would take it from the open cell editor.
  if (focus != nullptr && QApplication::focusWidget() != focus && !focus->isAncestorOf(QApplication::focusWidget()))
    focus->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(Form1->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void ProgramTest::Type(QWidget* focus, const QString& text) {
  if (focus != nullptr && QApplication::focusWidget() != focus && !focus->isAncestorOf(QApplication::focusWidget()))
    focus->setFocus(Qt::OtherFocusReason);
  // Each character travels as the event's text with no key code, so any letter can be typed.
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::KeyAction::Click, Form1->windowHandle(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void ProgramTest::SetEditText(forms::TEdit* edit, const QString& text) {
  Click(edit);
  edit->selectAll();
  // Clears the old text even when the new one is empty and Type sends nothing.
  Key(edit, Qt::Key_Delete);
  Type(edit, text);
  ASSERT_EQ(edit->text(), text);
}

std::vector<std::string> ProgramTest::ClickAndCollectErrors(forms::TButton* button) {
  forms::testing::ModalBoxWatcher boxes;
  Click(button);
  std::vector<std::string> texts;
  for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> ProgramTest::GridColumn(forms::TDBGrid* grid, int field) const {
  std::vector<std::string> column;
  // Covers the rows the grid holds now; a table longer than the grid gives only part of its
  // records.
  for (int row = 0; row < grid->RowCount(); ++row) column.push_back(grid->CellText(row, field).toStdString());
  return column;
}

}  // namespace program::testing
