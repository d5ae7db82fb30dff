#include "engine/Database.h"

#include <system_error>

#include "engine/AliasConfig.h"
#include "engine/Errors.h"

namespace engine {

namespace {

// A table name names a file directly inside the folder, never one elsewhere.
bool ValidTableName(const std::string& name) {
  return !name.empty() && name != "." && name.find("..") == std::string::npos &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

Database::Database(std::string name, std::filesystem::path folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

Database Database::OpenAlias(const std::string& aliasName) {
  AliasConfig config = AliasConfig::LoadDefault();
  const Alias& alias = config.Resolve(aliasName);
  return Database(alias.name, alias.path);
}

Database Database::OpenFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw errors::AliasPathMissing(folder.string(), folder);
  return Database(folder.string(), folder);
}

std::unique_ptr<Table> Database::OpenTable(const std::string& tableName, const OpenOptions& options) const {
  if (!ValidTableName(tableName)) throw errors::InvalidTableName(tableName);
  return Table::Open(folder_ / tableName, tableName, options);
}

}  // namespace engine
