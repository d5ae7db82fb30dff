/*
 * Turns an alias or a folder path into a Database by choosing its driver once; after that,
 * location, user and table opening all go through the Driver interface.
 */
#include "engine/Database.h"

#include <system_error>

#include "engine/AliasConfig.h"
#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/PgDriver.h"
#include "engine/SqliteDriver.h"

namespace engine {

Database::Database(std::string name, std::shared_ptr<Driver> driver)
    : name_(std::move(name)), driver_(std::move(driver)) {}

Database Database::OpenAlias(const std::string& aliasName, const LoginPrompt& prompt) {
  // Must outlive `alias`, which refers into its list.
  AliasConfig config = AliasConfig::LoadDefault();
  const Alias& alias = config.Resolve(aliasName);
  // Resolve throws on an unknown driver, so what is not POSTGRES here is SQLITE.
  if (EqualNoCase(alias.driver, kPostgresDriver)) return Database(alias.name, PgDriver::ForAlias(alias, prompt));
  return Database(alias.name, std::make_shared<SqliteDriver>(alias.path));
}

Database Database::OpenFolder(const std::filesystem::path& folder) {
  // With an error code, a check that fails returns false and ends as AliasPathMissing, not as a
  // filesystem_error.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw errors::AliasPathMissing(folder.string(), folder);
  return Database(folder.string(), std::make_shared<SqliteDriver>(folder));
}

std::string Database::Location() const { return driver_->Location(); }
std::string Database::User() const { return driver_->User(); }

std::unique_ptr<Table> Database::OpenTable(const std::string& tableName, const OpenOptions& options) const {
  return driver_->OpenTable(tableName, options);
}

}  // namespace engine
