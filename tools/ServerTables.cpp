/*
 * Builds the SQL for the two tables as strings and, for a demo, runs it. The functions that return
 * statements touch no server, so their text can be printed as well as executed. ServerSchema joins
 * the parts in the order they depend on each other. DemoOnServer connects, stops when either table
 * is found, picks the schema, then runs that list and the sample inserts in one transaction.
 */
#include "tools/ServerTables.h"

#include <filesystem>
#include <iostream>

#include "engine/PgDriver.h"
#include "engine/PgSchema.h"
#include "engine/Sql.h"
#include "tools/AdminError.h"
#include "tools/DemoTables.h"
#include "tools/TerminalLogin.h"

namespace admin {

namespace {

using engine::QuoteIdentifier;
using engine::QuoteQualified;

}  // namespace

std::string ServerCollation(const std::string& schema) { return QuoteQualified(schema, "nocase"); }

std::unique_ptr<engine::PgConnection> ConnectServer(const engine::Alias& alias) {
  return engine::PgConnection::Connect(engine::PgParametersOf(alias), alias.name, TerminalLogin());
}

// Detail and SQLSTATE are left out when empty; with both, the text reads "the server refused:
// MESSAGE (DETAIL) [SQLSTATE 42P07]".
std::string ServerText(const engine::PgFailure& failure) {
  std::string text = std::string("the server refused: ") + failure.what();
  if (!failure.detail.empty()) text += " (" + failure.detail + ")";
  if (!failure.sqlstate.empty()) text += " [SQLSTATE " + failure.sqlstate + "]";
  return text;
}

std::string TargetSchema(engine::PgConnection& server) {
  // current_schema() is NULL when no schema on the search path exists.
  const engine::Value schema = server.Exec("SELECT current_schema()").Text(0, 0);
  if (!schema) throw AdminError("the search path of the server names no schema that exists: nothing was created");
  return *schema;
}

// The column refers to the collation, so that must exist first. The primary key compares under it
// too: once "Anna" is stored, "ANNA" is a duplicate.
std::vector<std::string> ServerMainSchema(const std::string& schema) {
  return {"CREATE TABLE " + QuoteQualified(schema, kMainTable) + " (" + QuoteIdentifier(kMasterField) + " varchar(30) COLLATE " +
              ServerCollation(schema) + " NOT NULL PRIMARY KEY)",
          engine::NotifyTriggerSql(schema, kMainTable)};
}

// With the identity as second column, lines of equal names still have a definite order in the
// index.
std::string ServerNameIndexSql(const std::string& schema) {
  return "CREATE INDEX " + QuoteIdentifier(kNameIndex) + " ON " + QuoteQualified(schema, kChildTable) + " (" +
         QuoteIdentifier(kNameField) + ", " + QuoteIdentifier(kChildIdentity) + ")";
}

// The order counts: the index and the trigger both need the table to exist.
std::vector<std::string> ServerChildSchema(const std::string& schema) {
  // The identity last: the fields the program shows come first, as on SQLite.
  return {"CREATE TABLE " + QuoteQualified(schema, kChildTable) + " (" + QuoteIdentifier(kNameField) + " varchar(30) COLLATE " +
              ServerCollation(schema) + ", " + QuoteIdentifier(kInfoField) + " varchar(80), " +
              QuoteIdentifier(kChildIdentity) + " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY)",
          ServerNameIndexSql(schema), engine::NotifyTriggerSql(schema, kChildTable)};
}

std::vector<std::string> ServerSchema(const std::string& schema) {
  // Level 2 tells accents apart but not letter case. It is deterministic = false that makes 'Anna'
  // = 'ANNA' true; a deterministic collation would break the tie by bytes. IF NOT EXISTS leaves a
  // collation already there under this name as it is.
  std::vector<std::string> all{"CREATE COLLATION IF NOT EXISTS " + ServerCollation(schema) +
                               " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"};
  for (const auto& part : {ServerMainSchema(schema), ServerChildSchema(schema)})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string ServerTableName(engine::PgConnection& server, const std::string& file) {
  const engine::Value stem = std::filesystem::path(file).stem().string();
  // "Main.db" is looked up by its stem, so Main, main and MAIN all match. The relkinds are
  // ordinary and partitioned tables, which keeps views out. When several schemas hold a match, the
  // one earliest on the search path comes first and is the one returned.
  engine::PgResult found = server.Run(
      "SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname) FROM pg_class c JOIN pg_namespace n ON "
      "n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND n.nspname = ANY (current_schemas(false)) AND "
      "lower(c.relname) = lower($1) ORDER BY array_position(current_schemas(false), n.nspname::text)",
      {&stem});
  return found.Rows() > 0 ? found.TextOr(0, 0) : "";
}

int DemoOnServer(const engine::Alias& alias, bool empty) {
  // Stands outside the try, so a failure to connect reaches the caller without the "nothing was
  // created" text.
  std::unique_ptr<engine::PgConnection> server = ConnectServer(alias);
  try {
    std::string existing;
    // Both names are looked up before anything is thrown, so one message can list them together.
    for (const std::string& file : {kMainFile, kChildFile})
      if (!ServerTableName(*server, file).empty())
        existing += (existing.empty() ? "" : ", ") + std::filesystem::path(file).stem().string();
    if (!existing.empty()) throw AdminError("nothing was created: the table exists already: " + existing);
    const std::string schema = TargetSchema(*server);
    // One transaction: a failure leaves neither table.
    server->Exec("BEGIN");
    for (const std::string& sql : ServerSchema(schema)) server->Exec(sql);
    std::size_t names = 0, lines = 0;
    if (!empty) {
      for (const std::string& name : DemoNames()) {
        const engine::Value v = name;
        server->Run("INSERT INTO " + QuoteQualified(schema, kMainTable) + " VALUES ($1)", {&v});
        ++names;
      }
      for (const auto& [name, info] : DemoLines()) {
        // The columns are named in the INSERT because C_Id is GENERATED ALWAYS and refuses a
        // supplied value. The values are passed by address and have to live until Run returns.
        const engine::Value n = name, i = info;
        server->Run("INSERT INTO " + QuoteQualified(schema, kChildTable) + " (" + QuoteIdentifier(kNameField) + ", " +
                        QuoteIdentifier(kInfoField) + ") VALUES ($1, $2)",
                    {&n, &i});
        ++lines;
      }
    }
    server->Exec("COMMIT");
    std::cout << "Created " << QuoteQualified(schema, kMainTable) << " (" << names << " names) and " << QuoteQualified(schema, kChildTable)
              << " (" << lines << " lines) in " << server->Describe() << '\n';
    return 0;
  } catch (const engine::PgFailure& failure) {
    // No ROLLBACK is sent: the throw destroys the connection, and PostgreSQL undoes a transaction
    // whose session ends before COMMIT.
    throw AdminError(ServerText(failure) + "; nothing was created");
  }
}

}  // namespace admin
