// What both drivers promise alike, run on each (TestDatabase): a table found by its
// name without regard to case, its fields, paging both ways through an index, an
// equality range under a case-blind collation, and the writes with their errors.
#include <gtest/gtest.h>

#include "engine/Cursor.h"
#include "engine/Record.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/TestDatabase.h"

namespace engine {
namespace {

using testing::OnBothDrivers;
using testing::StatusOf;

class BothDrivers : public OnBothDrivers {};

std::vector<std::string> Infos(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.values[1].value_or("(blank)"));
  return out;
}

TEST_P(BothDrivers, SmokeOpensPagesRangesAndWrites) {
  db->CreateTable("Child", "\"C_Name\" VARCHAR(30), \"C_Info\" VARCHAR(80)");
  db->Exec("Child.db", "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\" COLLATE NOCASE)");
  db->Exec("Child.db", "INSERT INTO \"Child\" VALUES ('Anna', '1'), ('ANNA', '2'), ('Bob', '3'), (NULL, '4'), ('anna', '5')");
  auto table = db->Open("Child.db");
  ASSERT_EQ(table->info().fields.size(), 2u);
  EXPECT_EQ(table->info().fields[0].name, "C_Name");
  EXPECT_EQ(table->info().fields[0].size, 30u);
  auto cursor = table->OpenCursor("indC_Name");
  auto all = cursor->First(10);
  EXPECT_EQ(all.size(), 5u);
  cursor->SetRange(Range{{"Anna"}, {"Anna"}});
  EXPECT_EQ(Infos(cursor->First(10)), (std::vector<std::string>{"1", "2", "5"}));
  auto first = cursor->First(1);
  EXPECT_EQ(Infos(cursor->After(first[0], 10)), (std::vector<std::string>{"2", "5"}));
  EXPECT_EQ(Infos(cursor->Last(2)), (std::vector<std::string>{"2", "5"}));
  Record added = table->Insert({"aNNa", "6"});
  EXPECT_TRUE(cursor->InRange(added));
  EXPECT_EQ(Infos(cursor->First(10)), (std::vector<std::string>{"1", "2", "5", "6"}));
  Record changed = table->Update(added, {"aNNa", "7"});
  EXPECT_EQ(StatusOf([&] { table->Update(added, {"aNNa", "8"}); }), Status::RecordChanged);
  table->Delete(changed);
  EXPECT_EQ(StatusOf([&] { table->Delete(changed); }), Status::RecordDeleted);
}

INSTANTIATE_TEST_SUITE_P(, BothDrivers, testing::BothDrivers(), testing::DriverName);

}  // namespace
}  // namespace engine
