// ImportTarget: where import writes a table's records, all in one transaction on either
// driver, so that a failed or killed import leaves the table as it was. A record the table
// refuses throws CsvError with its line (ImportRules::Refused); destroyed without Commit,
// nothing written stays.
//   SQLite: one write transaction on the table's file (BulkInsert, 64 rows a statement);
//   other writers wait for it, about a second, and then fail as busy until it commits.
//   Server: COPY in batches, each under a savepoint (a refused batch is done again row by
//   row to find the record); other sessions go on writing other records meanwhile.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/PgConnection.h"
#include "engine/PgSchema.h"
#include "engine/Record.h"
#include "engine/TableInfo.h"

namespace admin {

class ImportTarget {
 public:
  virtual ~ImportTarget() = default;
  // One value per field of `fields`, in that order (as given when the target was made).
  virtual void Add(const engine::Values& values, std::uint64_t line) = 0;
  virtual void Commit() = 0;

 protected:
  ImportTarget() = default;
};

// `table` is the name as asked for ("Main.db"), for messages.
std::unique_ptr<ImportTarget> SqliteImport(const std::filesystem::path& file, const std::string& table,
                                           const engine::TableInfo& info, const std::vector<std::string>& fields);
std::unique_ptr<ImportTarget> ServerImport(engine::PgConnection& server, const std::string& table,
                                           const engine::PgTableSchema& schema, const std::vector<std::string>& fields);

}  // namespace admin
