/*
 * Prepares a database on the driver the test's parameter names and has the demo command make its
 * tables through the alias DB; the other methods read or empty those tables and write the files to
 * import. SetUp comes first, since it makes db_ and sets the config path before any command runs.
 */
#include "tools/tests/TransferTest.h"

#include <cstdlib>
#include <fstream>

namespace admin_test {

void TransferTest::SetUp() {
  AdminTest::SetUp();
  db_ = engine::testing::TestDatabase::Make(GetParam(), scratch_);
  // The skip returns from SetUp here, so the lines below never use a null db_.
  if (!db_) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
  db_->WriteAlias("DB");
  setenv("DUOGRID_ENGINE_CONFIG", scratch_.configFile().c_str(), 1);
  RunResult demo = Run({"demo", "DB"});
  ASSERT_EQ(demo.code, 0) << demo.err;
}

Records TransferTest::All(const std::string& table) {
  const std::string bytes = db_->server() ? " COLLATE \"C\"" : " COLLATE BINARY";
  if (table == "Main.db") return db_->Rows(table, "SELECT \"M_Name\" FROM \"Main\" ORDER BY \"M_Name\"" + bytes);
  if (table == "Child.db")
    return db_->Rows(table, std::string("SELECT \"C_Name\", \"C_Info\" FROM \"Child\" ORDER BY ") +
                                (db_->server() ? "\"C_Id\"" : "rowid"));
  return db_->Rows(table, "SELECT * FROM \"" + table.substr(0, table.find('.')) + "\" ORDER BY 1");
}

void TransferTest::Empty() {
  db_->Exec("Main.db", "DELETE FROM \"Main\"");
  db_->Exec("Child.db", "DELETE FROM \"Child\"");
}

std::filesystem::path TransferTest::WriteCsv(const std::string& name, const std::string& bytes) {
  const std::filesystem::path file = dir_ / name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

}  // namespace admin_test
