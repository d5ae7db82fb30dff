/*
 * Gives tests one interface over two kinds of database: a folder of SQLite files, or a schema on a
 * Postgres server. Make picks the kind. CreateTable, Exec and Rows then work on the test's own
 * connections, while Open goes through the engine by the alias DB, so both sides meet in the same
 * tables. For SQLite they meet through the folder named in the alias section, for Postgres through
 * environment variables that carry the schema.
 */
#include "engine/tests/support/TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "engine/Database.h"
#include "engine/PgConnection.h"
#include "engine/Sql.h"

namespace engine::testing {

namespace {

class SqliteDatabase final : public TestDatabase {
 public:
  explicit SqliteDatabase(const ScratchFolder& scratch) : TestDatabase(Driver::Sqlite, scratch) {
    std::filesystem::create_directories(folder());
  }
  std::filesystem::path folder() const { return scratch_ / "DB"; }
  void CreateTable(const std::string& name, const std::string& columns) override {
    // The file needs no separate step: opening a missing one creates it. Table Main lives in
    // Main.db, the name the other calls must use.
    Exec(name + ".db", "CREATE TABLE " + QuoteIdentifier(name) + " (" + columns + ")");
  }
  void Exec(const std::string& table, const std::string& sql) override { File(table).Exec(sql); }
  std::vector<Row> Rows(const std::string& table, const std::string& sql, const Row& params) override {
    return File(table).Rows(sql, params);
  }
  std::string AliasSection(const std::string& alias) const override {
    return "[" + alias + "]\nDRIVER = SQLITE\nPATH = " + folder().string() + "\n";
  }

 private:
  // One connection per file for the database's life, as another process would keep it
  // (a transaction begun by one Exec stays open for the next).
  SqlFile& File(const std::string& table) {
    // The lookup adds an empty pointer for a new name, so the connection is opened on first use
    // and found again afterwards.
    auto& file = files_[table];
    if (!file) file = std::make_unique<SqlFile>(folder() / table);
    return *file;
  }
  std::map<std::string, std::unique_ptr<SqlFile>> files_;
};

// A schema per test, named after the process and a counter, dropped with everything in it.
class PostgresDatabase final : public TestDatabase {
 public:
  PostgresDatabase(const ScratchFolder& scratch, std::string host) : TestDatabase(Driver::Postgres, scratch), host_(std::move(host)) {
    static std::atomic<int> counter{0};
    // The process id separates test runs side by side, the counter the tests within one: process
    // 4242 makes test_4242_1, then test_4242_2.
    schema_ = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    connection_ = PgConnection::Connect({{"host", host_}, {"dbname", "duogrid"}, {"user", "duogrid"}}, "test", {});
    // The collation gives the server a NOCASE, so a test's index SQL runs on both drivers. It has
    // to be nondeterministic, or values differing only in case would not count as equal. The
    // variables set afterwards are read by libpq for later connections and put the engine's
    // sessions into this schema.
    connection_->Exec("SET client_min_messages = warning; CREATE SCHEMA " + QuoteIdentifier(schema_) +
                      "; SET search_path = " + QuoteIdentifier(schema_) +
                      "; CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
    ::setenv("PGOPTIONS", ("-c search_path=" + schema_).c_str(), 1);
    ::setenv("PGAPPNAME", schema_.c_str(), 1);  // the engine's sessions of this test, by name
  }
  ~PostgresDatabase() override {
    ::unsetenv("PGOPTIONS");
    ::unsetenv("PGAPPNAME");
    // An exception leaving a destructor would end the whole test run, so a failed drop is let go.
    try {
      connection_->Exec("DROP SCHEMA " + QuoteIdentifier(schema_) + " CASCADE");
    } catch (const std::exception&) {
    }
  }
  void CreateTable(const std::string& name, const std::string& columns) override {
    // A table without a key gets an identity column as its key, so that its records can be told
    // apart. The search is for capitals only: a key declared in lower case is missed, and a second
    // one would be added.
    const bool keyed = columns.find("PRIMARY KEY") != std::string::npos;
    Exec("", "CREATE TABLE " + QuoteIdentifier(name) + " (" + columns +
                 (keyed ? "" : ", rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY") + ")");
  }
  // The table's name is not needed, as all tables share the schema. PgFailure becomes
  // std::runtime_error, the type SqlFile throws too.
  void Exec(const std::string&, const std::string& sql) override {
    try {
      connection_->Exec(sql);
    } catch (const PgFailure& f) {
      throw std::runtime_error(std::string(f.what()) + " in: " + sql);
    }
  }
  std::vector<Row> Rows(const std::string&, const std::string& sql, const Row& params) override {
    std::vector<const Value*> values;
    // Points into params, which outlives the call to Run, so nothing is copied.
    for (const auto& p : params) values.push_back(&p);
    std::vector<Row> rows;
    try {
      PgResult result = connection_->Run(sql, values);
      for (int r = 0; r < result.Rows(); ++r) {
        Row& row = rows.emplace_back();
        for (int c = 0; c < result.Columns(); ++c) row.push_back(result.Text(r, c));
      }
    } catch (const PgFailure& f) {
      throw std::runtime_error(std::string(f.what()) + " in: " + sql);
    }
    return rows;
  }
  std::string schema() const override { return schema_; }
  std::string AliasSection(const std::string& alias) const override {
    return "[" + alias + "]\nDRIVER = POSTGRES\nHOST = " + host_ + "\nDATABASE = duogrid\nUSER = duogrid\n";
  }

 private:
  std::string host_, schema_;
  std::unique_ptr<PgConnection> connection_;
};

}  // namespace

::testing::internal::ParamGenerator<Driver> BothDrivers() { return ::testing::Values(Driver::Sqlite, Driver::Postgres); }

std::string DriverName(const ::testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::Sqlite ? "Sqlite" : "Postgres";
}

std::unique_ptr<TestDatabase> TestDatabase::Make(Driver driver, const ScratchFolder& scratch) {
  if (driver == Driver::Sqlite) return std::make_unique<SqliteDatabase>(scratch);
  const char* host = std::getenv("DUOGRID_TEST_PGHOST");
  // An unset or empty host means no server to test on; callers get null and have to check for it.
  if (!host || !*host) return nullptr;
  return std::make_unique<PostgresDatabase>(scratch, host);
}

// Opening the stream empties the file, so it holds just the alias written last.
void TestDatabase::WriteAlias(const std::string& alias) const { std::ofstream(scratch_.configFile()) << AliasSection(alias); }

std::unique_ptr<Table> TestDatabase::Open(const std::string& table, const OpenOptions& options) const {
  // The alias is fixed to DB here, so that is the name to give WriteAlias beforehand.
  return Database::OpenAlias("DB").OpenTable(table, options);
}

}  // namespace engine::testing
