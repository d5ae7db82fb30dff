// What the data layer's tests share: a scratch folder with its own alias file and the
// alias "DB" on a folder of table files made with plain SQLite, a link that records
// what a data set tells it, and ways to read a data set and a table file back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/RecordWindow.h"
#include "data/Table.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace data::testing {

using Row = engine::testing::Row;

class DataTest : public ::testing::Test {
 public:
  DataTest() {
    RecordWindow::SetChecks(true);
    std::filesystem::create_directories(folder);
    std::ofstream(scratch.configFile()) << "[DB]\nDRIVER = SQLITE\nPATH = " << folder.string() << "\n";
  }

  void Exec(const std::string& file, const std::string& sql) { engine::testing::SqlFile(folder / file).Exec(sql); }
  std::vector<Row> Rows(const std::string& file, const std::string& sql) {
    return engine::testing::SqlFile(folder / file).Rows(sql);
  }

  // A table component named `name` on the alias DB, not yet open.
  std::unique_ptr<TTable> MakeTable(const std::string& name, const std::string& tableName) {
    auto table = std::make_unique<TTable>();
    table->SetName(name);
    table->SetDatabaseName("DB");
    table->SetTableName(tableName);
    return table;
  }

  engine::testing::ScratchFolder scratch;
  std::filesystem::path folder = scratch / "DB";
};

// The text an action throws (any std::exception), or "" when it does not throw.
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Records the hooks in the order the data set calls them.
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> events;
  std::function<void()> onUpdateData;  // what a grid's pending cell edit would do
  void Forget() { events.clear(); }
  bool Saw(const std::string& event) const {
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }

 protected:
  void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { events.push_back("changed"); }
  void DataSetScrolled(int distance) override { events.push_back("scrolled:" + std::to_string(distance)); }
  void RecordChanged(TField* field) override { events.push_back("record:" + (field ? field->FieldName() : "*")); }
  void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
  void UpdateData() override {
    events.push_back("update");
    if (onUpdateData) onUpdateData();
  }
  void CheckBrowseMode() override { events.push_back("check"); }
  void FocusControl(TField* field) override { events.push_back("focus:" + field->FieldName()); }
};

// Every value of one field, from the first record on (moves the data set).
inline std::vector<std::string> Column(TDataSet& dataSet, const std::string& field) {
  std::vector<std::string> values;
  dataSet.First();
  if (dataSet.IsEmpty()) return values;
  do values.push_back(dataSet.FieldByName(field)->AsString());
  while (dataSet.MoveBy(1) == 1 && values.size() < 100000);  // a walk that repeats ends here
  return values;
}

inline std::string Text(const std::optional<std::string>& value) { return value.value_or("<null>"); }

// The first value of a row a link shows, "<no row>" when it shows no such row.
inline std::string Cell(const TDataLink& link, int row, std::size_t column = 0) {
  const engine::Values& values = link.RowValues(row);
  return column < values.size() ? Text(values[column]) : "<no row>";
}

// The first values of the rows a link shows, the current one marked with '*'.
inline std::vector<std::string> Shown(const TDataLink& link) {
  std::vector<std::string> rows;
  for (int row = 0; row < link.RecordCount(); ++row) rows.push_back(Cell(link, row) + (link.RowIsCurrent(row) ? "*" : ""));
  return rows;
}

}  // namespace data::testing
