// A database: an alias resolved to a folder of table files. Opening a table opens
// the file of that name in the folder; nothing is ever created by opening.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "Table.h"

namespace engine {

class Database {
 public:
  // Resolves the alias through AliasConfig::LoadDefault(). Throws EngineError.
  static Database OpenAlias(const std::string& aliasName);
  // A folder named directly (a database name that is a path). Throws AliasPathMissing.
  static Database OpenFolder(const std::filesystem::path& folder);

  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_; }

  // "Main.db" is the file Main.db in the folder, holding the table Main. Throws
  // EngineError: InvalidTableName, TableNotFound, TableLocked, NotADatabase,
  // NoSuchTable, WithoutRowid, Corrupt, CannotOpen.
  std::unique_ptr<Table> OpenTable(const std::string& tableName, const OpenOptions& options = {}) const;

 private:
  Database(std::string name, std::filesystem::path folder);
  std::string name_;
  std::filesystem::path folder_;
};

}  // namespace engine
