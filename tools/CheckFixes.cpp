/*
 * Maps what went wrong with an alias or a table to the text that tells a person how to mend it;
 * the functions only build strings and run nothing. Alias and OpenTable choose by the status of
 * the engine's error, while the others each build one kind of repair. Repairs in SQL go through
 * Sqlite3, which packs their statements into one command line, with table and field definitions
 * taken from DemoTables in their unquoted spelling.
 */
#include "tools/CheckFixes.h"

#include "engine/Errors.h"
#include "tools/DemoTables.h"

namespace admin::fixes {

namespace fs = std::filesystem;
using engine::Status;
using engine::errors::ShellWord;

namespace {

// Adds the semicolons itself, so statements come without one: BEGIN and COMMIT become "BEGIN;
// COMMIT;". The SQL stands between double quotes, so a quoted identifier in a statement would end
// the shell's string early.
std::string Sqlite3(const fs::path& file, const std::vector<std::string>& statements) {
  std::string sql;
  for (const std::string& statement : statements) sql += (sql.empty() ? "" : " ") + statement + ";";
  return "sqlite3 " + ShellWord(file.string()) + " \"" + sql + "\"";  // plain names: nothing in it a shell expands
}

std::vector<std::string> Schema(bool child) {
  // SQLite stores WAL mode in the database file, so setting it once here holds for later
  // connections too.
  std::vector<std::string> statements{"PRAGMA journal_mode=WAL"};
  for (const std::string& sql : child ? ChildSchema(Names::Plain) : MainSchema(Names::Plain)) statements.push_back(sql);
  return statements;
}

}  // namespace

std::string Alias(const engine::EngineError& error, const std::string& alias, const fs::path& path) {
  const std::string set = "duogrid-admin alias set " + ShellWord(alias) + " --path ";
  switch (error.status()) {
    case Status::InitFailed:
    case Status::ConfigUnreadable:
      return "correct the alias file as the message says, then run check again";
    case Status::AliasPassword:
      return "remove the PASSWORD line of the alias from the alias file, then run check again";
    case Status::AliasPathMissing:
      // Without a folder there is no path to put into the command, so that case falls through to
      // the text with FOLDER.
      if (!path.empty()) return set + ShellWord(path.string()) + " && duogrid-admin demo " + ShellWord(alias) +
                                "   (or point the alias at the folder that holds the tables)";
      [[fallthrough]];
    default:
      return set + "FOLDER   (FOLDER: the folder of the tables; then duogrid-admin demo " + ShellWord(alias) +
             " makes sample ones)";
  }
}

std::string OpenTable(const engine::EngineError& error, const fs::path& file, bool child, const std::string& alias,
                      bool bothMissing) {
  switch (error.status()) {
    case Status::TableNotFound:
      // demo refuses to run when either table file exists, so it is offered only when both are
      // missing. A single missing file is made by sqlite3 instead.
      if (bothMissing) return "duogrid-admin demo " + ShellWord(alias) + "   (both tables with sample records; --empty: none)";
      return Sqlite3(file, Schema(child));
    case Status::NoSuchTable:
      return Sqlite3(file, Schema(child));
    case Status::TableLocked:
    case Status::Locked:
      return "end what holds " + file.string() + " (another program on it, or a sqlite3 session), then run check again";
    case Status::NotADatabase:
    case Status::Corrupt:
      // The && matters: if mv fails, sqlite3 does not run on the damaged file.
      return "restore the file from a backup, or move it aside and make a new one: mv " + ShellWord(file.string()) +
             " " + ShellWord(file.string() + ".broken") + " && " + Sqlite3(file, Schema(child));
    case Status::WithoutRowid:
      return "copy the records into a table made without WITHOUT ROWID, such as " + Sqlite3(file, Schema(child));
    default:
      return "make sure you may read and write the file and its folder: ls -ld " + ShellWord(file.string()) + " " +
             ShellWord(file.parent_path().string());
  }
}

std::string Writable(const fs::path& file) {
  return "chmod u+w " + ShellWord(file.string()) + " " + ShellWord(file.parent_path().string()) +
         "   (the folder too: SQLite writes files beside the table)";
}

std::string AddField(const fs::path& file, const std::string& field) {
  // ADD COLUMN takes neither a key nor NOT NULL without a default.
  const std::string table = field == kMasterField ? kMainTable : kChildTable;
  // FieldSql would give the master field NOT NULL and PRIMARY KEY, so it is spelled out here
  // without them. NOCASE stays, so names still compare without regard to case.
  const std::string type = field == kMasterField ? field + " VARCHAR(30) COLLATE NOCASE" : FieldSql(field, Names::Plain);
  return Sqlite3(file, {"ALTER TABLE " + table + " ADD COLUMN " + type});
}

std::string NameIndex(const fs::path& child, bool exists) {
  if (!exists) return Sqlite3(child, {ChildIndexSql(Names::Plain)});
  // CREATE INDEX fails while the name is taken, so the old index goes first.
  return Sqlite3(child, {"DROP INDEX " + kNameIndex, ChildIndexSql(Names::Plain)});
}

std::string RebuildMain(const fs::path& main) {
  const std::string copy = kMainTable + "_new";
  // The names are copied before the old table is dropped, all in one transaction. If Main holds
  // both Anna and ANNA, or a NULL, the new key refuses the INSERT; sqlite3 then stops before
  // COMMIT and the old table remains.
  return Sqlite3(main, {"BEGIN", "CREATE TABLE " + copy + " (" + FieldSql(kMasterField, Names::Plain) + ")",
                        "INSERT INTO " + copy + " SELECT " + kMasterField + " FROM " + kMainTable,
                        "DROP TABLE " + kMainTable, "ALTER TABLE " + copy + " RENAME TO " + kMainTable, "COMMIT"});
}

}  // namespace admin::fixes
