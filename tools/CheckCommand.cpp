// check: opens the alias and both tables the way the program does (through the
// engine), and says line by line whether each thing the program relies on is there;
// under each MISSING or FAILED line, the fix (CheckFixes; ServerFixes for a server: psql
// command lines). Exit code 1 when anything is missing, so that scripts can tell.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/AliasConfig.h"
#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Record.h"
#include "engine/Names.h"
#include "engine/Table.h"
#include "tools/AdminError.h"
#include "tools/CheckFixes.h"
#include "tools/ServerFixes.h"
#include "tools/TerminalLogin.h"
#include "tools/Commands.h"
#include "tools/DemoTables.h"
#include "tools/SqliteFile.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// Prints each finding to stdout as it is made and remembers what was missing or failed, in order.
// Check takes its exit code and closing line from problems(). Warnings and skipped checks are not
// remembered there, so an alias with nothing worse than warnings still counts as ready.
class Report {
 public:
  void Ok(const std::string& what) { Line("ok", what); }
  void Warn(const std::string& what, const std::string& fix = "") {
    Line("warning", what);
    Fix(fix);
  }
  void Skip(const std::string& what) { Line("skipped", what); }
  void Missing(const std::string& what, const std::string& why, const std::string& fix) {
    Line("MISSING", what + (why.empty() ? "" : ": " + why));
    Fix(fix);
    problems_.push_back(what);
  }
  void Failed(const std::string& what, const std::string& why, const std::string& fix) {
    Line("FAILED", what + ": " + why);
    Fix(fix);
    problems_.push_back(what);
  }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  static void Line(const std::string& tag, const std::string& text) {
    // Pads the tag to nine columns: "ok" gets seven spaces and "MISSING" two. A tag of nine
    // characters or more would still get one, so it never runs into the text.
    std::cout << tag << std::string(tag.size() < 9 ? 9 - tag.size() : 1, ' ') << text << '\n';
  }
  static void Fix(const std::string& fix) {
    // The nine spaces put the fix under the text of the line above, not under its tag.
    if (!fix.empty()) std::cout << "         fix: " << fix << '\n';
  }
  std::vector<std::string> problems_;
};

std::string EngineText(const engine::EngineError& error) { return EngineErrorText(error, "; "); }

struct Tables {
  std::string alias;
  fs::path folder;
  std::string psql;  // a server alias: its psql command line, for the fixes; "" for SQLite
  std::string user;  // a server alias: the user it logs in as
  std::unique_ptr<engine::Table> main, child;
  std::optional<engine::Alias> settings;  // a server alias's, for fixes run as another user
  bool server() const { return !psql.empty(); }
  fs::path mainFile() const { return folder / kMainFile; }
  fs::path childFile() const { return folder / kChildFile; }
};

std::unique_ptr<engine::Table> OpenTable(const engine::Database& db, Tables& tables, bool child, Report& report) {
  const std::string& file = child ? kChildFile : kMainFile;
  try {
    std::unique_ptr<engine::Table> table = db.OpenTable(file);
    table->OpenCursor()->First(1);  // the program's first read, in the default order
    const engine::TableInfo& info = table->info();
    if (table->readOnly())
      report.Failed("table " + file + " opens read-only",
                    table->readOnlyReason().empty() ? "records cannot be added or changed" : table->readOnlyReason(),
                    tables.server() ? server_fixes::Writable(tables.psql, server_fixes::Psql(*tables.settings, info.owner),
                                                           table->readOnlyReason(), info.schema, info.name, tables.user)
                                    : fixes::Writable(tables.folder / file, tables.alias));
    else report.Ok("table " + file + " opens");
    // A server tells other sessions of a write only through the trigger demo makes.
    if (!table->NotifiesChanges())
      report.Warn("table " + file + " has no notify trigger: other users' changes show within a second (the window polls)",
                  server_fixes::Trigger(tables.psql, info.schema, info.name));
    return table;
  } catch (const engine::EngineError& error) {
    if (tables.server()) {
      report.Failed("table " + file, EngineText(error), server_fixes::OpenTable(error, tables.psql, child, tables.alias));
      return nullptr;
    }
    std::error_code ignored;
    const bool bothMissing = !fs::exists(tables.mainFile(), ignored) && !fs::exists(tables.childFile(), ignored);
    report.Failed("table " + file, EngineText(error),
                  fixes::OpenTable(error, tables.folder / file, child, tables.alias, bothMissing));
    return nullptr;
  }
}

void CheckField(const Tables& tables, const engine::Table* table, const fs::path& file, const std::string& field,
                Report& report) {
  const std::string what = "field " + field + " in " + file.filename().string();
  // Skipped rather than missing: the table's own failure is already among the problems, and its
  // fields are unknown.
  if (!table) report.Skip(what + " (the table did not open)");
  else if (table->info().FieldIndex(field)) report.Ok(what);
  else if (tables.server()) report.Missing(what, "", server_fixes::AddField(tables.psql, table->info().schema, table->info().name, field));
  else report.Missing(what, "", fixes::AddField(file, field));
}

// A required field the program never fills makes its add button fail.
void CheckRequired(const engine::Table* table, const std::string& file, const std::vector<std::string>& filled,
                   Report& report) {
  if (!table) return;
  const engine::TableInfo& info = table->info();
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    // Each filled name is looked up through FieldIndex, so names match by the engine's rule and
    // not by a comparison made here. A name the table lacks gives an empty index, which equals no
    // position.
    bool byProgram = std::any_of(filled.begin(), filled.end(),
                                 [&](const std::string& name) { return info.FieldIndex(name) == i; });
    if (info.fields[i].required && !byProgram)
      report.Warn("field " + info.fields[i].name + " in " + file +
                  " is required but the program never fills it: adding a record fails");
  }
}

// Opens the file a second time, read-only and outside the engine, to ask SQLite itself for the
// table's strict flag. When the query finds no such table the answer is false as well.
bool IsStrict(const fs::path& file, const std::string& table) {
  try {
    SqliteFile db(file, SqliteFile::Mode::ReadOnly);
    engine::Statement strict = db.Prepare("SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = ?1");
    strict.Bind(1, table);
    return db.Step(strict) && strict.Int64(0) != 0;
  } catch (const std::exception&) {
    return false;  // the table opened through the engine; an older SQLite just has no STRICT
  }
}

// The program writes every value as text; a field that cannot hold text makes each add fail.
void CheckHoldsText(const Tables& tables, const engine::Table* table, const fs::path& file,
                    const std::vector<std::string>& fields, Report& report) {
  if (!table) return;
  const engine::TableInfo& info = table->info();
  if (tables.server()) {  // a server's column takes text only when its type is a text type
    // A name without an index is passed over, because CheckField has reported it already.
    for (const std::string& name : fields)
      if (const std::optional<std::size_t> index = info.FieldIndex(name); index && !info.fields[*index].text)
        report.Warn("field " + info.fields[*index].name + " in " + file.filename().string() + " is " +
                    info.fields[*index].type + ", which holds no text: adding a record whose " + name +
                    " is not one fails");
    return;
  }
  // SQLite lets an ordinary column hold text whatever its declared type, so two cases are left to
  // warn of: the column that stands for the rowid, and a STRICT column of a type other than text.
  // A STRICT column declared TEXT or ANY passes.
  const bool strict = IsStrict(file, info.name);
  for (const std::string& name : fields) {
    const std::optional<std::size_t> index = info.FieldIndex(name);
    if (!index) continue;
    const engine::FieldInfo& field = info.fields[*index];
    // The declared type keeps the spelling of the CREATE TABLE, so "integer" must be raised to
    // "INTEGER" before it is compared.
    const std::string type = engine::UpperAscii(field.type);
    const std::string what = "field " + field.name + " in " + file.filename().string();
    // Tested first, as it holds with or without STRICT. The rebuild is offered only when the
    // master field is the table's one field; otherwise the warning stands without a fix.
    if (info.rowidIsPrimaryKey && field.primaryKey)
      report.Warn(what + " is the table's INTEGER PRIMARY KEY, which holds whole numbers only: adding a record whose " +
                      field.name + " is not a number fails (datatype mismatch)",
                  info.fields.size() == 1 && name == kMasterField ? fixes::RebuildMain(file) : "");
    else if (strict && (type == "INT" || type == "INTEGER" || type == "REAL" || type == "BLOB"))
      report.Warn(what + " is " + type + " in a STRICT table, which holds no text: adding a record whose " + field.name +
                  " is not a number fails (cannot store TEXT value)");
  }
}

// Turns an engine error, from opening the cursor or from its first read, into a FAILED line, so
// that the checks after it still run.
void CheckCursor(engine::Table& table, const engine::IndexInfo& index, const std::string& what,
                 const std::string& fix, Report& report) {
  try {
    table.OpenCursor(index.name)->First(1);
    report.Ok(what);
  } catch (const engine::EngineError& error) {
    report.Failed(what, EngineText(error), fix);
  }
}

// A server orders by the field list itself; an index led by C_Name under the column's own
// collation makes that order, and each name's lines, a seek rather than a sort.
void CheckServerOrder(const Tables& tables, engine::Cursor& byFields, const engine::IndexInfo* named,
                      const std::string& remake, Report& report) {
  const std::string what = "the order " + kNameField + " in " + kChildFile + " (the server orders by the field)";
  // If this read fails there is no order to speed up, so the search for an index is left out.
  try {
    byFields.First(1);
  } catch (const engine::EngineError& error) {
    report.Failed(what, EngineText(error), remake);
    return;
  }
  // The cursor's index() describes the order the server was asked for; this function relies on it
  // being there with at least one collation.
  const std::string& collation = byFields.index()->collations[0];
  // An index serves only if it holds every record (not partial), sorts by plain fields and has the
  // name field first and ascending. One over C_Name and a second field passes; one with C_Name in
  // second place does not. The collation must match too, as an index sorted by another rule cannot
  // give this order. The first that fits is reported.
  for (const engine::IndexInfo& index : tables.child->info().indexes)
    if (!index.partial && !index.expression && !index.fields.empty() && !index.descendingField[0] &&
        engine::EqualNoCase(index.fields[0], kNameField) && index.collations[0] == collation) {
      report.Ok(what + ": " + index.name + " (" + index.FieldList() + ")");
      return;
    }
  // Only a warning, since the order itself works and is merely slower; the exit code is not
  // affected.
  report.Warn(what + ": no index leads with " + kNameField + " under its collation " + collation +
                  ", so the server sorts every read of a name's lines",
              named ? remake : server_fixes::NameIndex(tables.psql, tables.child->info().schema, false));
}

void CheckIndexes(const Tables& tables, Report& report) {
  const std::string named = "index " + kNameIndex + " in " + kChildFile;
  const std::string over = "an index over " + kNameField + " in " + kChildFile;
  // Two lines, one for each of the two checks below, so that the report names both when neither
  // can be made.
  if (!tables.child) {
    report.Skip(named + " (the table did not open)");
    report.Skip(over + " (the table did not open)");
    return;
  }
  // The program first switches to the index by name, then to the field list; a
  // cursor over each shows that the engine can order the table by it.
  const engine::IndexInfo* index = tables.child->info().FindIndex(kNameIndex);
  // Built once for all the reports below; the last argument says whether an index of that name
  // already exists.
  const std::string remake = tables.server() ? server_fixes::NameIndex(tables.psql, tables.child->info().schema, index != nullptr)
                                             : fixes::NameIndex(tables.childFile(), index != nullptr);
  // This result does not end the function: an index with another name can still pass the check
  // over the field while the one looked up by name is missing.
  if (index) CheckCursor(*tables.child, *index, named + " (" + index->FieldList() + ")", remake, report);
  else report.Missing(named, "the program switches to it by name", remake);

  std::unique_ptr<engine::Cursor> byFields;
  try {
    byFields = tables.child->OpenCursorOnFields(kNameField);
  } catch (const engine::EngineError& error) {
    report.Failed(over, EngineText(error), remake);
    return;
  }
  // A server can order by a field without an index, so a lack of one is judged separately there;
  // for SQLite, below, it counts as a problem.
  if (tables.server() && byFields) {
    CheckServerOrder(tables, *byFields, index, remake, report);
    return;
  }
  // No cursor and a cursor without an index both mean that the engine found nothing suitable. If
  // an index with the expected name exists, it is the wrong kind and the fix remakes it; if not,
  // the fix already printed for the missing name serves here as well.
  if (const engine::IndexInfo* chosen = byFields ? byFields->index() : nullptr)
    CheckCursor(*tables.child, *chosen, over + ": " + chosen->name + " (" + chosen->FieldList() + ")", remake, report);
  else
    report.Missing(over,
                   "the program orders and finds each name's lines by one: an index on " + kNameField +
                       " alone or first, ascending, over every record and not over an expression",
                   index ? remake : "the same as for " + kNameIndex + " above");
}

// The demo schema's key compares names as the link does; an older Main's may not.
void CheckCaseRule(const Tables& tables, Report& report) {
  // Compares two indexes, one from each table, so there is nothing to say unless both opened.
  if (!tables.main || !tables.child) return;
  std::unique_ptr<engine::Cursor> byFields;
  try {
    byFields = tables.child->OpenCursorOnFields(kNameField);
  } catch (const engine::EngineError&) {
    return;  // CheckIndexes has said so
  }
  const engine::IndexInfo* link = byFields ? byFields->index() : nullptr;
  // When the link itself tells letter cases apart, "anna" and "Anna" have separate lines and a key
  // that does the same agrees with it.
  if (!link || !link->CaseInsensitive()) return;
  for (const engine::IndexInfo& key : tables.main->info().indexes) {
    // Only a unique index over the master field alone can refuse a second spelling of a name: one
    // over two fields would let "anna" in beside "Anna" when the other field differs. The first
    // such index decides, and without one nothing is reported.
    if (!key.unique || key.fields.size() != 1 || !engine::EqualNoCase(key.fields[0], kMasterField)) continue;
    if (key.CaseInsensitive()) return;
    report.Warn("the key " + kMasterField + " in " + kMainFile +
                    " tells \"anna\" and \"Anna\" apart, but a name's lines are found without regard to case: "
                    "\"anna\" can be added beside \"Anna\" and shows Anna's lines",
                tables.server() ? server_fixes::CaseBlindKey(tables.psql, tables.main->info().schema)
                : tables.main->info().fields.size() == 1 ? fixes::RebuildMain(tables.mainFile())
                                                         : "");
    return;
  }
}

// SQLite's quick check reads every page of the file (all but the indexes' agreement with
// their table, which integrity_check adds): the time it takes grows with the file.
void CheckPages(const fs::path& file, const engine::Table* table, Report& report) {
  const std::string what = "pages of " + file.filename().string();
  if (!table) return report.Skip(what + " (the table did not open)");
  std::vector<std::string> problems;
  try {
    SqliteFile db(file, SqliteFile::Mode::ReadOnly);
    engine::Statement check = db.Prepare("PRAGMA quick_check(100)");
    try {
      // One line per problem, under a heading per database that names none.
      while (db.Step(check)) {
        std::istringstream lines(check.Text(0).value_or(""));
        for (std::string line; std::getline(lines, line);)
          if (!line.empty() && line.rfind("*** in database", 0) != 0) problems.push_back(line);
      }
    } catch (const std::exception& e) {
      problems.push_back(e.what());  // a page so damaged that the check itself stops
    }
  } catch (const std::exception& e) {
    return report.Skip(what + " (SQLite cannot check them here: " + e.what() + ")");
  }
  if (problems == std::vector<std::string>{"ok"}) return report.Ok(what + ": SQLite's quick check finds no damage");
  const std::string more = problems.size() > 1 ? "; and " + std::to_string(problems.size() - 1) + " more" : "";
  report.Failed(what, "damaged (SQLite's quick check: " + problems.front() + more + ")", fixes::Recover(file));
}

void CheckTables(const engine::Database& db, Tables& tables, Report& report) {
  tables.main = OpenTable(db, tables, false, report);
  tables.child = OpenTable(db, tables, true, report);
  if (tables.server()) {
    report.Skip("the stored pages of the tables: the server keeps its own files (pg_amcheck checks them)");
  } else {
    CheckPages(tables.mainFile(), tables.main.get(), report);
    CheckPages(tables.childFile(), tables.child.get(), report);
  }
  CheckField(tables, tables.main.get(), tables.mainFile(), kMasterField, report);
  CheckField(tables, tables.child.get(), tables.childFile(), kNameField, report);
  CheckField(tables, tables.child.get(), tables.childFile(), kInfoField, report);
  CheckIndexes(tables, report);
  CheckRequired(tables.main.get(), kMainFile, {kMasterField}, report);
  CheckRequired(tables.child.get(), kChildFile, {kNameField, kInfoField}, report);
  CheckHoldsText(tables, tables.main.get(), tables.mainFile(), {kMasterField}, report);
  CheckHoldsText(tables, tables.child.get(), tables.childFile(), {kNameField, kInfoField}, report);
  CheckCaseRule(tables, report);
}

}  // namespace

int Check(const std::string& aliasName) {
  Report report;
  Tables tables{aliasName, {}, {}, {}, nullptr, nullptr, std::nullopt};
  bool resolved = false;
  try {
    const engine::Database db = engine::Database::OpenAlias(aliasName, TerminalLogin());
    resolved = true;
    const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
    const engine::Alias* alias = config.Find(aliasName);
    if (alias && engine::EqualNoCase(alias->driver, engine::kPostgresDriver)) {
      tables.psql = server_fixes::Psql(*alias);
      tables.settings = *alias;
      tables.user = db.User();  // the alias may name none: then the client library chose it
    } else {
      tables.folder = db.Location();
    }
    report.Ok("alias " + aliasName + ": " + db.Location());
    CheckTables(db, tables, report);
  } catch (const engine::EngineError& error) {
    if (resolved) throw;
    fs::path path;
    bool server = false;
    try {
      const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
      if (const engine::Alias* alias = config.Find(aliasName)) {
        path = alias->path;
        server = engine::EqualNoCase(alias->driver, engine::kPostgresDriver);
      }
    } catch (const engine::EngineError&) {
    }  // the message above says what is wrong with the file
    report.Failed("alias " + aliasName, EngineText(error),
                  server ? server_fixes::Alias(error, aliasName) : fixes::Alias(error, aliasName, path));
    report.Skip("tables " + kMainFile + " and " + kChildFile + " (the alias did not resolve)");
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
