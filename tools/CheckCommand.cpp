// check: opens the alias and both tables the way the program does (through the
// engine), and says line by line whether each thing the program relies on is there.
// Exit code 1 when anything is missing, so that scripts can tell.
#include <algorithm>
#include <iostream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Table.h"
#include "tools/Commands.h"
#include "tools/DemoTables.h"

namespace admin {

namespace {

class Report {
 public:
  void Ok(const std::string& what) { Line("ok", what); }
  void Warn(const std::string& what) { Line("warning", what); }
  void Skip(const std::string& what) { Line("skipped", what); }
  void Missing(const std::string& what, const std::string& why = "") {
    Line("MISSING", what + (why.empty() ? "" : ": " + why));
    problems_.push_back(what);
  }
  void Failed(const std::string& what, const std::string& why) {
    Line("FAILED", what + ": " + why);
    problems_.push_back(what);
  }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  static void Line(const std::string& tag, const std::string& text) {
    std::cout << tag << std::string(tag.size() < 9 ? 9 - tag.size() : 1, ' ') << text << '\n';
  }
  std::vector<std::string> problems_;
};

std::string EngineText(const engine::EngineError& error) {
  std::string text = error.message();
  for (const std::string& line : error.context()) text += "; " + line;
  return text;
}

std::unique_ptr<engine::Table> OpenTable(const engine::Database& db, const std::string& file, Report& report) {
  try {
    std::unique_ptr<engine::Table> table = db.OpenTable(file);
    table->OpenCursor()->First(1);  // the program's first read, in the default order
    if (table->readOnly()) report.Failed("table " + file + " opens read-only", "records cannot be added or changed");
    else report.Ok("table " + file + " opens");
    return table;
  } catch (const engine::EngineError& error) {
    report.Failed("table " + file, EngineText(error));
    return nullptr;
  }
}

void CheckField(const engine::Table* table, const std::string& file, const std::string& field, Report& report) {
  const std::string what = "field " + field + " in " + file;
  if (!table) report.Skip(what + " (the table did not open)");
  else if (table->info().FieldIndex(field)) report.Ok(what);
  else report.Missing(what);
}

// A required field the program never fills makes its add button fail.
void CheckRequired(const engine::Table* table, const std::string& file, const std::vector<std::string>& filled,
                   Report& report) {
  if (!table) return;
  const engine::TableInfo& info = table->info();
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    bool byProgram = std::any_of(filled.begin(), filled.end(),
                                 [&](const std::string& name) { return info.FieldIndex(name) == i; });
    if (info.fields[i].required && !byProgram)
      report.Warn("field " + info.fields[i].name + " in " + file +
                  " is required but the program never fills it: adding a record fails");
  }
}

void CheckCursor(engine::Table& table, const engine::IndexInfo& index, const std::string& what, Report& report) {
  try {
    table.OpenCursor(index.name)->First(1);
    report.Ok(what);
  } catch (const engine::EngineError& error) {
    report.Failed(what, EngineText(error));
  }
}

void CheckIndexes(engine::Table* child, Report& report) {
  const std::string named = "index " + kNameIndex + " in " + kChildFile;
  const std::string over = "an index over " + kNameField + " in " + kChildFile;
  if (!child) {
    report.Skip(named + " (the table did not open)");
    report.Skip(over + " (the table did not open)");
    return;
  }
  // The program first switches to the index by name, then to the field list; a
  // cursor over each shows that the engine can order the table by it.
  if (const engine::IndexInfo* index = child->info().FindIndex(kNameIndex))
    CheckCursor(*child, *index, named + " (" + index->FieldList() + ")", report);
  else report.Missing(named, "the program switches to it by name");

  std::unique_ptr<engine::Cursor> byFields;
  try {
    byFields = child->OpenCursorOnFields(kNameField);
  } catch (const engine::EngineError& error) {
    report.Failed(over, EngineText(error));
    return;
  }
  if (const engine::IndexInfo* chosen = byFields ? byFields->index() : nullptr)
    CheckCursor(*child, *chosen, over + ": " + chosen->name + " (" + chosen->FieldList() + ")", report);
  else report.Missing(over, "none that is neither descending, over an expression nor partial has the fields C_Name or C_Name;...");
}

}  // namespace

int Check(const std::string& aliasName) {
  Report report;
  std::optional<engine::Database> db;
  try {
    db = engine::Database::OpenAlias(aliasName);
    report.Ok("alias " + aliasName + ": " + db->Location());
  } catch (const engine::EngineError& error) {
    report.Failed("alias " + aliasName, EngineText(error));
  }

  std::unique_ptr<engine::Table> main, child;
  if (db) {
    main = OpenTable(*db, kMainFile, report);
    child = OpenTable(*db, kChildFile, report);
  } else {
    report.Skip("tables " + kMainFile + " and " + kChildFile + " (the alias did not resolve)");
  }
  if (db) {
    CheckField(main.get(), kMainFile, kMasterField, report);
    CheckField(child.get(), kChildFile, kNameField, report);
    CheckField(child.get(), kChildFile, kInfoField, report);
    CheckIndexes(child.get(), report);
    CheckRequired(main.get(), kMainFile, {kMasterField}, report);
    CheckRequired(child.get(), kChildFile, {kNameField, kInfoField}, report);
  }

  if (report.problems().empty()) {
    std::cout << "The alias " << aliasName << " is ready for Duogrid.\n";
    return 0;
  }
  std::string list;
  for (const std::string& problem : report.problems()) list += (list.empty() ? "" : ", ") + problem;
  std::cerr << "duogrid-admin: Duogrid would not work fully with the alias " << aliasName << ": " << list << '\n';
  return 1;
}

}  // namespace admin
