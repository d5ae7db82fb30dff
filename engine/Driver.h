// One database as a driver reaches it: a SQLite folder of table files (SqliteDriver), or
// a server's database. Database handles share one Driver, and so do the tables opened
// through them, so that a server connection is made once for all of them.
#pragma once
#include <memory>
#include <string>

#include "engine/Table.h"

namespace engine {

class Driver {
 public:
  virtual ~Driver() = default;
  // Where the tables are, for messages and duogrid-admin: the folder, or the server's database.
  virtual std::string Location() const = 0;
  // The user a server connection logged in as; "" where there is none.
  virtual std::string User() const { return ""; }
  // Throws EngineError (see Database::OpenTable).
  virtual std::unique_ptr<Table> OpenTable(const std::string& tableName, const OpenOptions& options) = 0;
};

}  // namespace engine
