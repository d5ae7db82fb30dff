// The fixture of the export and import tests: duogrid-admin run on either driver's
// database (engine::testing::TestDatabase: SQLite files, or a schema of the test server;
// skipped without one), its tables made by `demo`, read back with each driver's own client.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/TestDatabase.h"
#include "tools/tests/AdminRun.h"

namespace admin_test {

using engine::testing::Driver;
using Records = std::vector<engine::testing::Row>;

class TransferTest : public AdminTest, public ::testing::WithParamInterface<Driver> {
 protected:
  void SetUp() override;

  // Every record of "Main.db" (by name, as bytes compare) or "Child.db" (as added).
  Records All(const std::string& table);
  // Both tables left with no records.
  void Empty();
  std::filesystem::path WriteCsv(const std::string& name, const std::string& bytes);

  engine::testing::ScratchFolder scratch_;
  std::unique_ptr<engine::testing::TestDatabase> db_;
};

}  // namespace admin_test
