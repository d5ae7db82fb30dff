/*
 * Builds the advice printed for a server alias that fails a check, as text only: nothing here
 * connects or runs SQL. Psql makes the start of a command line, which the caller passes to the
 * other functions as `psql` or `ownerPsql`; Run then adds the SQL to it. Errors are matched by
 * status, and read-only tables by the engine's reason text. Names are quoted twice, first as SQL
 * identifiers and then, with the whole statement, for the shell.
 */
#include "tools/ServerFixes.h"

#include "engine/Errors.h"
#include "engine/PgSchema.h"
#include "engine/Sql.h"
#include "tools/DemoTables.h"
#include "tools/ServerTables.h"

namespace admin::server_fixes {

namespace {

using engine::QuoteIdentifier;
using engine::QuoteQualified;
using engine::Status;
using engine::errors::ShellWord;

// Joins the statements into one shell word, so {"A", "B"} becomes the single argument A; B. psql
// runs such a string as one transaction unless it holds its own BEGIN or COMMIT, so a failing
// statement undoes those before it.
std::string Run(const std::string& psql, const std::vector<std::string>& statements) {
  std::string sql;
  for (const std::string& statement : statements) sql += (sql.empty() ? "" : "; ") + statement;
  return psql + " -c " + ShellWord(sql);
}

// A value of libpq's connection string, quoted where it must be ('it\'s', 'a b').
std::string ConninfoValue(const std::string& value) {
  // An empty value is quoted too, as '', so that the key still has a visible value.
  if (!value.empty() && value.find_first_of(" \t\n'\\") == std::string::npos) return value;
  std::string out = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

// A service replaces the host, port, database and user settings, and only a given `user` is added
// to it. Otherwise each setting that is not empty becomes a flag: host db, port 5433 and user ann,
// with bob as `user`, give -h db -p 5433 -U bob. The alias's password is never read here, so it
// cannot show up in a printed command.
std::string Psql(const engine::Alias& alias, const std::string& user) {
  auto value = [&](const char* key) {
    auto it = alias.params.find(key);
    return it == alias.params.end() ? std::string() : it->second;
  };
  if (std::string service = value("SERVICE"); !service.empty())
    return "psql " + ShellWord("service=" + ConninfoValue(service) + (user.empty() ? "" : " user=" + ConninfoValue(user)));
  std::string command = "psql";
  for (const auto& [key, flag] : {std::pair{"HOST", "-h"}, {"PORT", "-p"}, {"DATABASE", "-d"}, {"USER", "-U"}}) {
    std::string v = std::string(key) == "USER" && !user.empty() ? user : value(key);
    if (!v.empty()) command += std::string(" ") + flag + " " + ShellWord(v);
  }
  if (value("USER").empty() && !user.empty()) command += " -U " + ShellWord(user);
  return command;
}

std::string Alias(const engine::EngineError& error, const std::string& alias) {
  switch (error.status()) {
    case Status::AliasPassword:
      return "remove the PASSWORD line of the alias from the alias file; put the password in ~/.pgpass or let Duogrid ask";
    case Status::CannotConnect:
      return "make sure the server runs and takes the alias's user (duogrid-admin alias list shows its settings; "
             "duogrid-admin alias set " + ShellWord(alias) + " --driver postgres ... changes them)";
    default:
      return "correct the alias file as the message says, then run check again";
  }
}

namespace {

// The first schema of the search path that exists, as the engine's "Searched: a, b" names
// them: where the program looks first and demo makes the tables; "" when there is none.
std::string FirstSearched(const engine::EngineError& error) {
  // For "Searched: a, b" the comma is at 11 and the prefix is 10 long, so one character, "a", is
  // taken. With a single schema find gives npos, and the huge length left after the subtraction
  // makes substr run to the end of the line.
  const std::string prefix = "Searched: ";
  for (const std::string& line : error.context())
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size(), line.find(", ") - prefix.size());
  return "";
}

}  // namespace

std::string OpenTable(const engine::EngineError& error, const std::string& psql, bool child, const std::string& alias) {
  switch (error.status()) {
    case Status::TableNotFound: {
      const std::string schema = FirstSearched(error);
      // Without an existing schema the new tables have nowhere to go, so this advice makes one and
      // puts it on the user's search path before demo is run.
      if (schema.empty())
        return "the user's search path names no schema that exists, so no table is found there and none can be made: "
               "create one (" + Run(psql, {"CREATE SCHEMA duogrid", "ALTER ROLE CURRENT_USER SET search_path = duogrid"}) +
               "), then duogrid-admin demo " + ShellWord(alias);
      return "duogrid-admin demo " + ShellWord(alias) + "   (both tables with sample records; --empty: none), or " +
             Run(psql, child ? ServerChildSchema(schema) : ServerMainSchema(schema)) + "   (in the schema " + schema + ")";
    }
    case Status::AmbiguousTable:
      return "rename one of the two tables (ALTER TABLE ... RENAME TO ...): the program cannot tell which is meant";
    case Status::TableLocked:
    case Status::Locked:
      // The SQL is fixed and holds no quote, so it is quoted by hand instead of through Run.
      return "end the session that holds the table's lock (" + psql + " -c 'SELECT * FROM pg_locks'), then run check again";
    default:
      return "make sure the alias's user may read the table (GRANT SELECT, INSERT, UPDATE, DELETE ON it)";
  }
}

// `reason` must be the engine's text unchanged, because it is compared whole; any other text falls
// through to the GRANT advice. Only that advice uses `ownerPsql`, since a user who lacks the
// rights cannot grant them to itself.
std::string Writable(const std::string& psql, const std::string& ownerPsql, const std::string& reason,
                     const std::string& schema, const std::string& table, const std::string& user) {
  if (reason == engine::errors::NoPrimaryKeyReason())
    return Run(psql, {"ALTER TABLE " + QuoteQualified(schema, table) + " ADD COLUMN " + QuoteIdentifier(table + "_Id") +
                          " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"}) +
           "   (a hidden key, as the demo's " + kChildIdentity + ")";
  if (reason == engine::errors::ServerReadOnlyReason()) return "point the alias at the primary server, not a standby";
  return Run(ownerPsql, {"GRANT SELECT, INSERT, UPDATE, DELETE ON " + QuoteQualified(schema, table) + " TO " + QuoteIdentifier(user)}) +
         "   (as the table's owner)";
}

std::string AddField(const std::string& psql, const std::string& schema, const std::string& table,
                     const std::string& field) {
  // Any field but kInfoField is taken for a name and gets the case-blind collation. The column
  // allows nulls, and rows already stored have null in it.
  const std::string type = field == kInfoField ? " varchar(80)" : " varchar(30) COLLATE " + ServerCollation(schema);
  return Run(psql, {"ALTER TABLE " + QuoteQualified(schema, table) + " ADD COLUMN " + QuoteIdentifier(field) + type});
}

// An index of the same name stands in the way of the new one, so it is dropped first, within the
// same command.
std::string NameIndex(const std::string& psql, const std::string& schema, bool exists) {
  if (!exists) return Run(psql, {ServerNameIndexSql(schema)});
  return Run(psql, {"DROP INDEX " + QuoteQualified(schema, kNameIndex), ServerNameIndexSql(schema)});
}

std::string Trigger(const std::string& psql, const std::string& schema, const std::string& table) {
  return Run(psql, {engine::NotifyTriggerSql(schema, table)});
}

// The change rebuilds the key's index, so it fails while two stored names differ only in letter
// case, such as Smith and SMITH, or while one is longer than 30 characters.
std::string CaseBlindKey(const std::string& psql, const std::string& schema) {
  return Run(psql, {"ALTER TABLE " + QuoteQualified(schema, kMainTable) + " ALTER COLUMN " + QuoteIdentifier(kMasterField) +
                        " TYPE varchar(30) COLLATE " + ServerCollation(schema)});
}

}  // namespace admin::server_fixes
