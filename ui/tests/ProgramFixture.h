// What the program's tests share: the alias DB on a scratch folder of each test's own,
// the demo tables or a variant of them made with plain SQLite, the window created as
// the program creates it (error boxes during start-up read and closed by a watcher),
// and ways to read what the grids show and what the table files hold. ProgramOnBothDrivers
// runs a test on SQLite and on the test server (the demo tables as duogrid-admin makes
// them there, read back with the server's own client).
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "engine/tests/support/TestDatabase.h"
#include "forms/tests/support/ModalBoxWatcher.h"
#include "ui/Unit1.h"

namespace program::testing {

using Row = engine::testing::Row;

// The demo schema, and the pieces its variants replace.
inline const char* kMainSchema = "CREATE TABLE Main (M_Name VARCHAR(30) NOT NULL PRIMARY KEY);";
inline const char* kChildSchema =
    "CREATE TABLE Child (C_Name VARCHAR(30), C_Info VARCHAR(80));"
    "CREATE INDEX indC_Name ON Child (C_Name COLLATE NOCASE);";

class ProgramTest : public ::testing::Test {
 public:
  ProgramTest();
  ~ProgramTest() override;

  // Table files in the alias folder; an empty schema leaves the file out.
  void MakeTables(const std::string& mainSql, const std::string& childSql);
  void MakeDemoTables();
  void Exec(const std::string& file, const std::string& sql);
  std::vector<Row> Rows(const std::string& file, const std::string& sql);
  void PointAliasElsewhere();  // the alias file names no DB
  bool MakeReadOnly(const std::string& file);  // false when this machine cannot

  // Creates Form1 as the program does, shows it and makes it active. The boxes that
  // start-up showed are in startupBoxes, with whether the window was visible then.
  void StartProgram();

  // Real events through the window system layer.
  void Click(QWidget* widget);
  void ClickCell(forms::TDBGrid* grid, int row, int field);
  void Key(QWidget* focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(QWidget* focus, const QString& text);
  void SetEditText(forms::TEdit* edit, const QString& text);

  // Clicks a button and returns the texts of the error boxes it showed.
  std::vector<std::string> ClickAndCollectErrors(forms::TButton* button);

  // Column `field` of every row the grid shows.
  std::vector<std::string> GridColumn(forms::TDBGrid* grid, int field) const;

  engine::testing::ScratchFolder scratch;
  std::filesystem::path folder = scratch / "DB";
  std::unique_ptr<engine::testing::TestDatabase> server;  // the alias names it instead, when set
  std::vector<forms::testing::ModalBox> startupBoxes;
  std::vector<bool> visibleAtStartupBox;
};

// SQL in these tests quotes its names ("Main", "M_Name"): both drivers read it alike.
class ProgramOnBothDrivers : public ProgramTest, public ::testing::WithParamInterface<engine::testing::Driver> {
 protected:
  void SetUp() override;
};

}  // namespace program::testing
