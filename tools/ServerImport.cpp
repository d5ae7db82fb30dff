// import into a server's table: one transaction of COPY statements, a batch each, under a
// savepoint. A batch the server refuses is rolled back to its savepoint and sent again row
// by row, so the refused record is found with its line; the rows of the batch are kept
// for that (a batch is at most a few MiB). Batches are large, so that even a big import
// makes few subtransactions (past 64 they slow other sessions' snapshots).
#include <iostream>

#include "engine/PgErrors.h"
#include "engine/Sql.h"
#include "tools/ImportRules.h"
#include "tools/ImportTarget.h"

namespace admin {

namespace {

constexpr std::size_t kBatchBytes = 8u << 20;
constexpr std::size_t kBatchRows = 100'000;

class ServerTarget : public ImportTarget {
 public:
  ServerTarget(engine::PgConnection& server, const std::string& table, const engine::PgTableSchema& schema,
               const std::vector<std::string>& fields)
      : server_(server), table_(table), info_(schema.info), qualified_(schema.qualified) {
    std::string columns, values;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      columns += (i ? ", " : "") + engine::QuoteIdentifier(fields[i]);
      values += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    copy_ = "COPY " + qualified_ + " (" + columns + ") FROM STDIN";
    insert_ = "INSERT INTO " + qualified_ + " (" + columns + ") VALUES (" + values + ")";
    Server([&] { server_.Exec("BEGIN"); });
  }

  void Add(const engine::Values& values, std::uint64_t line) override {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) data_ += '\t';
      if (values[i]) engine::PgConnection::AppendCopyText(data_, *values[i]);
      else data_ += "\\N";
    }
    data_ += '\n';
    batch_.push_back({line, values});
    if (data_.size() >= kBatchBytes || batch_.size() >= kBatchRows) Send();
  }

  void Commit() override {
    Send();
    Server([&] { server_.Exec("COMMIT"); });
    // The planner's figures for the new size, as fill leaves them. The records are stored
    // now: a failure here (a lock, a lost link) is told, and is no failed import.
    if (rows_ >= 10'000) {
      try {
        server_.Exec("ANALYZE " + qualified_);
      } catch (const engine::PgFailure& failure) {
        std::cerr << "duogrid-admin: the records are stored; the server's figures for " << table_
                  << " were not brought up to date (ANALYZE: " << failure.what() << ")\n";
      }
    }
  }

 private:
  template <class Call>
  void Server(Call&& call) {
    try {
      call();
    } catch (const engine::PgFailure& failure) {
      throw engine::PgUseError(failure, table_, info_, server_.Describe());
    }
  }

  void Send() {
    if (batch_.empty()) return;
    Server([&] { server_.Exec("SAVEPOINT duogrid_import"); });
    try {
      server_.CopyIn(copy_, data_);
    } catch (const engine::PgFailure& failure) {
      Server([&] { server_.Exec("ROLLBACK TO SAVEPOINT duogrid_import"); });
      FindRefused();
      throw engine::PgUseError(failure, table_, info_, server_.Describe());
    }
    Server([&] { server_.Exec("RELEASE SAVEPOINT duogrid_import"); });
    rows_ += batch_.size();
    batch_.clear();
    data_.clear();
  }

  // Throws for the first row of the batch the server refuses alone.
  void FindRefused() {
    for (const Row& row : batch_) {
      std::vector<const engine::Value*> values;
      for (const engine::Value& value : row.values) values.push_back(&value);
      try {
        server_.Run(insert_, values);
      } catch (const engine::PgFailure& failure) {
        throw ImportRules::Refused(row.line, engine::PgUseError(failure, table_, info_, server_.Describe()));
      }
    }
  }

  struct Row {
    std::uint64_t line;
    engine::Values values;
  };
  engine::PgConnection& server_;
  std::string table_;
  engine::TableInfo info_;
  std::string qualified_;
  std::string copy_, insert_, data_;
  std::vector<Row> batch_;
  std::uint64_t rows_ = 0;
};

}  // namespace

std::unique_ptr<ImportTarget> ServerImport(engine::PgConnection& server, const std::string& table,
                                           const engine::PgTableSchema& schema, const std::vector<std::string>& fields) {
  return std::make_unique<ServerTarget>(server, table, schema, fields);
}

}  // namespace admin
