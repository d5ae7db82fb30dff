// The two tables on a database server as duogrid-admin makes them (demo, fill, and the
// fixes check prints): Main ("M_Name" varchar(30) NOT NULL, the key) and Child
// ("C_Name" varchar(30), "C_Info" varchar(80), and the hidden identity "C_Id" that is its
// key) with "indC_Name" over ("C_Name", "C_Id"); both names compare under the case-blind
// ICU collation nocase, and both tables carry the trigger that tells other sessions of
// writes. Also the connection duogrid-admin makes to an alias's server itself.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/AliasConfig.h"
#include "engine/PgConnection.h"
#include "tools/Commands.h"

namespace admin {

inline const std::string kChildIdentity = "C_Id";

// Connects as the alias says; a password libpq cannot supply is asked on the terminal.
std::unique_ptr<engine::PgConnection> ConnectServer(const engine::Alias& alias);
// The schema new tables go to (the first of the search path that exists); throws AdminError.
std::string TargetSchema(engine::PgConnection& server);
// The case-blind collation "nocase" of the schema, quoted and qualified.
std::string ServerCollation(const std::string& schema);
// The statements that make the collation (where missing), both tables, the index and the triggers.
std::vector<std::string> ServerSchema(const std::string& schema);
std::vector<std::string> ServerMainSchema(const std::string& schema);
std::vector<std::string> ServerChildSchema(const std::string& schema);
std::string ServerNameIndexSql(const std::string& schema);
// The table the program would open for `file` ("Main.db"), quoted and qualified: a table
// of the search path named as its stem without regard to letter case; "" when none is.
std::string ServerTableName(engine::PgConnection& server, const std::string& file);
// A server failure as duogrid-admin reports it: the server's message and SQLSTATE.
std::string ServerText(const engine::PgFailure& failure);

int DemoOnServer(const engine::Alias& alias, bool empty);
int FillOnServer(const engine::Alias& alias, const FillOptions& options);  // ServerFill.cpp

}  // namespace admin
