#include "engine/SqliteDriver.h"

#include "engine/Errors.h"
#include "engine/SqliteTable.h"

namespace engine {

namespace {

// A table name names a file directly inside the folder, never one elsewhere.
bool ValidTableName(const std::string& name) {
  return !name.empty() && name != "." && name.find("..") == std::string::npos &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::unique_ptr<Table> SqliteDriver::OpenTable(const std::string& tableName, const OpenOptions& options) {
  if (!ValidTableName(tableName)) throw errors::InvalidTableName(tableName);
  return SqliteTable::Open(folder_ / tableName, tableName, options);
}

}  // namespace engine
