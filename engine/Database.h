// A database: an alias resolved to its driver (a SQLite folder of table files, or a
// server's database), or a folder named directly. A Database is a handle: copies share
// the driver, and so do the tables opened through it. Nothing is ever created by opening.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Login.h"
#include "engine/Table.h"

namespace engine {

class Driver;

class Database {
 public:
  // Resolves the alias through AliasConfig::LoadDefault(). A server that wants a password
  // its client library cannot supply asks `prompt` (none: the server's refusal). Throws
  // EngineError.
  static Database OpenAlias(const std::string& aliasName, const LoginPrompt& prompt = {});
  // A folder named directly (a database name that is a path). Throws AliasPathMissing.
  static Database OpenFolder(const std::filesystem::path& folder);

  const std::string& name() const { return name_; }
  std::string Location() const;  // the folder, or the server's database
  // The user the server connection logged in as (the alias's USER, its service's, the
  // client library's default, or the one the login prompt named); "" for a folder.
  std::string User() const;

  // "Main.db" is the table Main (on SQLite the file Main.db in the folder). Throws
  // EngineError: InvalidTableName, TableNotFound, TableLocked, NotADatabase,
  // NoSuchTable, WithoutRowid, Corrupt, CannotOpen.
  std::unique_ptr<Table> OpenTable(const std::string& tableName, const OpenOptions& options = {}) const;

 private:
  Database(std::string name, std::shared_ptr<Driver> driver);
  std::string name_;
  std::shared_ptr<Driver> driver_;
};

}  // namespace engine
