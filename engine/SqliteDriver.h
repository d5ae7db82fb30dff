// The SQLite driver's database: a folder. "Main.db" is the file Main.db in it, holding
// the table Main; a table name is checked before any file is touched.
#pragma once
#include <filesystem>

#include "engine/Driver.h"

namespace engine {

class SqliteDriver final : public Driver {
 public:
  explicit SqliteDriver(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string Location() const override { return folder_.string(); }
  std::unique_ptr<Table> OpenTable(const std::string& tableName, const OpenOptions& options) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace engine
