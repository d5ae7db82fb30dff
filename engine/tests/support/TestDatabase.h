// The database a test runs its shared behaviour on, for either driver: SQLite (a folder
// of table files inside the scratch folder) or PostgreSQL (a schema of the test's own on
// the throwaway server that scripts/test starts and names in DUOGRID_TEST_PGHOST, made
// first in the search path of the engine's connections through PGOPTIONS, which are named
// after it through PGAPPNAME). The alias
// "DB" names it. Tables are made and read back with each driver's own client, never
// through the engine. Parameters are written $1, $2 ... (both read them in order).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Table.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine::testing {

enum class Driver { Sqlite, Postgres };

// For INSTANTIATE_TEST_SUITE_P: both drivers, named "Sqlite" and "Postgres".
::testing::internal::ParamGenerator<Driver> BothDrivers();
std::string DriverName(const ::testing::TestParamInfo<Driver>& info);

class TestDatabase {
 public:
  // Nothing for PostgreSQL when no test server is named: the test skips (scripts/test
  // always names one, so CI never skips). Throws when the named server cannot be reached.
  static std::unique_ptr<TestDatabase> Make(Driver driver, const ScratchFolder& scratch);
  virtual ~TestDatabase() = default;

  Driver driver() const { return driver_; }
  bool server() const { return driver_ == Driver::Postgres; }

  // CREATE TABLE "name" (columns) in the table's own file or on the server. A server table
  // without a PRIMARY KEY gets the hidden identity column rowid, so that on both
  // "ORDER BY rowid" is the order records were added in.
  virtual void CreateTable(const std::string& name, const std::string& columns) = 0;
  // One or more statements, on the table file ("Main.db") or on the server.
  virtual void Exec(const std::string& table, const std::string& sql) = 0;
  virtual std::vector<Row> Rows(const std::string& table, const std::string& sql, const Row& params = {}) = 0;

  // The server's schema of this test (first in the engine's search path); "" on SQLite.
  virtual std::string schema() const { return ""; }

  // The alias section for this database, and the scratch folder's alias file holding it.
  virtual std::string AliasSection(const std::string& alias) const = 0;
  void WriteAlias(const std::string& alias = "DB") const;
  // Through the engine, as the program opens it: Database::OpenAlias("DB").
  std::unique_ptr<Table> Open(const std::string& table, const OpenOptions& options = {}) const;

 protected:
  TestDatabase(Driver driver, const ScratchFolder& scratch) : driver_(driver), scratch_(scratch) {}
  Driver driver_;
  const ScratchFolder& scratch_;
};

// A test of the server driver alone: skips without a server.
class OnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    db = TestDatabase::Make(Driver::Postgres, scratch);
    if (!db) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    db->WriteAlias();
  }
  ScratchFolder scratch;
  std::unique_ptr<TestDatabase> db;
};

// Runs a suite on both drivers: the fixture makes the database, and skips without a server.
class OnBothDrivers : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override {
    db = TestDatabase::Make(GetParam(), scratch);
    if (!db) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    db->WriteAlias();
  }
  ScratchFolder scratch;
  std::unique_ptr<TestDatabase> db;
};

}  // namespace engine::testing
