// The key sample: every step-th key of an index and the count, read in the background,
// read again after another connection writes, and stopped at once when destroyed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/KeySample.h"
#include "engine/SqliteTable.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::ScratchFolder;
using testing::SqlFile;

// Gives each test a fresh table of 1000 rows, with a second connection, file_, that works out the
// expected order and makes the outside writes.
class KeySampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WAL lets file_ write while a background read is under way. The i % 97 gives each name to 10
    // or 11 rows, so the index has many equal keys.
    file_.Exec("PRAGMA journal_mode=WAL; CREATE TABLE Child(C_Name VARCHAR(30), C_Info VARCHAR(80));"
               "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)"
               " INSERT INTO Child SELECT CASE i % 3 WHEN 0 THEN upper(hex(i % 97)) ELSE lower(hex(i % 97)) END, i FROM n");
  }
  // The expected order comes from SQLite itself. Rows with equal names are settled by rowid, as in
  // the index; without that tie-break the comparison by position could fail.
  std::vector<std::int64_t> Order() {
    std::vector<std::int64_t> ids;
    for (const auto& row : file_.Rows("SELECT rowid FROM Child ORDER BY C_Name COLLATE NOCASE, rowid"))
      ids.push_back(std::stoll(*row[0]));
    return ids;
  }
  ScratchFolder scratch_;
  // Declared after scratch_, whose path its initialiser needs; it is also destroyed first.
  SqlFile file_{scratch_ / "Child.db"};
};

TEST_F(KeySampleTest, EveryStepthKeyInTheIndexOrderWithTheCount) {
  const std::vector<std::int64_t> order = Order();
  for (std::size_t maxKeys : {std::size_t{16}, std::size_t{1000}, std::size_t{5000}}) {
    auto table = SqliteTable::Open(scratch_ / "Child.db", "Child.db");
    KeySample sample(*table, "indC_Name", maxKeys);
    std::shared_ptr<const KeySampleData> data = sample.WaitForReady();
    ASSERT_TRUE(data) << maxKeys;
    EXPECT_EQ(data->count, 1000u);
    // Rounded up, so the keys never exceed maxKeys: for 16 the step is 1015 / 16 = 63, giving 1062
    // / 63 = 16 keys. For 1000 and 5000 the step is 1 and every key is kept.
    EXPECT_EQ(data->step, (1000 + maxKeys - 1) / maxKeys);
    ASSERT_EQ(data->keys.size(), (1000 + data->step - 1) / data->step) << maxKeys;
    EXPECT_LE(data->keys.size(), maxKeys);
    for (std::size_t i = 0; i < data->keys.size(); ++i) {
      ASSERT_EQ(NumberOf(data->keys[i]), order[i * data->step]) << "key " << i << " of " << maxKeys;
      EXPECT_TRUE(data->keys[i].values[0]) << "the index's field is kept";
      EXPECT_FALSE(data->keys[i].values[1]) << "the other fields are not";
    }
  }
}

TEST_F(KeySampleTest, ReadAgainAfterAnotherConnectionWrites) {
  auto table = SqliteTable::Open(scratch_ / "Child.db", "Child.db");
  KeySample sample(*table, "", 64);
  ASSERT_EQ(sample.WaitForReady()->count, 1000u);
  file_.Exec("DELETE FROM Child WHERE rowid <= 10");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::shared_ptr<const KeySampleData> data = sample.Latest();
  // Reading data->generation without a null check relies on the first sample being ready above.
  // The deadline turns a missed change into a failure instead of a hang.
  while (data->generation < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    data = sample.Latest();
  }
  ASSERT_EQ(data->generation, 2u);
  EXPECT_EQ(data->count, 990u);
  EXPECT_EQ(NumberOf(data->keys.front()), 11) << "the rowid order: the first key is the first record left";
}

TEST_F(KeySampleTest, ATableThatCannotBeReadAgainEndsTheSamplingWithoutOne) {
  auto table = SqliteTable::Open(scratch_ / "Child.db", "Child.db");
  // Removed after the table is open but before the sampling starts, so WaitForReady must return
  // null, not block.
  std::filesystem::remove(scratch_ / "Child.db");
  KeySample sample(*table, "");
  EXPECT_FALSE(sample.WaitForReady());
  EXPECT_FALSE(sample.Latest());
}

}  // namespace
}  // namespace engine
