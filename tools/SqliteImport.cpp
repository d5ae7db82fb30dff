// import into a SQLite table file: one write transaction (BEGIN IMMEDIATE, so it never
// has to be given up half-way for another writer), the records through BulkInsert; the
// lines of the rows BulkInsert may still hold are kept to name a refused one.
#include <array>
#include <iostream>

#include "engine/SqliteErrors.h"
#include "tools/BulkInsert.h"
#include "tools/ImportRules.h"
#include "tools/ImportTarget.h"

namespace admin {

namespace {

class SqliteTarget : public ImportTarget {
 public:
  SqliteTarget(const std::filesystem::path& file, const std::string& table, const engine::TableInfo& info,
               const std::vector<std::string>& fields)
      : table_(table), file_(file, SqliteFile::Mode::ReadWrite) {
    file_.Exec("PRAGMA cache_size=-65536");
    Run("BEGIN IMMEDIATE");
    insert_ = std::make_unique<BulkInsert>(file_, info.name, fields);
  }

  void Add(const engine::Values& values, std::uint64_t line) override {
    lines_[insert_->rows() % lines_.size()] = line;
    try {
      insert_->Add(values);
    } catch (const BulkInsertError& error) {
      throw Refused(error);
    }
  }

  void Commit() override {
    try {
      insert_->Flush();
    } catch (const BulkInsertError& error) {
      throw Refused(error);
    }
    insert_.reset();
    Run("COMMIT");
    // The WAL held the whole import: its room given back. The records are stored now: a
    // failure here (another reader holds the WAL) is told, and is no failed import.
    try {
      file_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
      file_.Close();
    } catch (const AdminError& error) {
      std::cerr << "duogrid-admin: the records are stored; the file's log was not emptied (" << error.what() << ")\n";
    }
  }

 private:
  void Run(const std::string& sql) {
    try {
      engine::Statement statement = file_.Prepare(sql);
      statement.Run();
    } catch (const engine::SqliteFailure& failure) {
      throw engine::UseError(failure, table_);
    }
  }
  CsvError Refused(const BulkInsertError& error) const {
    return ImportRules::Refused(lines_[error.row % lines_.size()], engine::UseError(error.failure, table_));
  }

  std::string table_;
  SqliteFile file_;
  std::unique_ptr<BulkInsert> insert_;
  std::array<std::uint64_t, BulkInsert::kRowsAtOnce> lines_{};
};

}  // namespace

std::unique_ptr<ImportTarget> SqliteImport(const std::filesystem::path& file, const std::string& table,
                                           const engine::TableInfo& info, const std::vector<std::string>& fields) {
  return std::make_unique<SqliteTarget>(file, table, info, fields);
}

}  // namespace admin
