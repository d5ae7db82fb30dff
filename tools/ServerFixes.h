// The fixes `check` prints for an alias on a database server: psql command lines, run as
// the alias connects (its service, or host, port, database and user), holding the same
// SQL that duogrid-admin demo runs (ServerTables).
#pragma once
#include <string>

#include "engine/AliasConfig.h"
#include "engine/EngineError.h"

namespace admin::server_fixes {

// "psql 'service=x'" or "psql -h H -p P -d D -U U": as the alias connects, or as `user`.
std::string Psql(const engine::Alias& alias, const std::string& user = "");
std::string Alias(const engine::EngineError& error, const std::string& alias);
std::string OpenTable(const engine::EngineError& error, const std::string& psql, bool child, const std::string& alias);
// For a table that opens read-only, by why (the engine's reason). `ownerPsql` connects
// as the table's owner, who may grant the writes to `user`.
std::string Writable(const std::string& psql, const std::string& ownerPsql, const std::string& reason,
                     const std::string& schema, const std::string& table, const std::string& user);
std::string AddField(const std::string& psql, const std::string& schema, const std::string& table,
                     const std::string& field);
std::string NameIndex(const std::string& psql, const std::string& schema, bool exists);
std::string Trigger(const std::string& psql, const std::string& schema, const std::string& table);
std::string CaseBlindKey(const std::string& psql, const std::string& schema);

}  // namespace admin::server_fixes
