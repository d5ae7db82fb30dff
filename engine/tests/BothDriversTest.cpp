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

// A line written under its master: stored only while the master record is as it was
// read in the fields the link took (byte for byte), in the write's own transaction,
// which holds the master against other writers until it commits.
TEST_P(BothDrivers, AnInsertUnderAMasterIsRefusedWhenTheMasterIsNoLongerAsRead) {
  db->CreateTable("Main", "\"M_Name\" VARCHAR(30), \"Note\" VARCHAR(10)");
  db->CreateTable("Child", "\"C_Name\" VARCHAR(30), \"C_Info\" VARCHAR(80)");
  OpenOptions quick;
  quick.busyTimeoutMs = 100;
  auto main = db->Open("Main.db");
  auto child = db->Open("Child.db", quick);
  struct Case {
    const char* what;
    const char* otherWriter;  // on the master, after it was read
    Status status;
  };
  const Case cases[] = {
      {"as read", "", Status::Ok},
      {"another field changed", "UPDATE \"Main\" SET \"Note\" = 'x'", Status::Ok},
      {"renamed", "UPDATE \"Main\" SET \"M_Name\" = 'Bernhard'", Status::MasterChanged},
      {"renamed in another letter case", "UPDATE \"Main\" SET \"M_Name\" = 'BERND'", Status::MasterChanged},
      {"deleted", "DELETE FROM \"Main\"", Status::MasterDeleted},
      {"being changed by another writer", "BEGIN; UPDATE \"Main\" SET \"Note\" = 'y'", Status::Locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db->Exec("Main.db", "DELETE FROM \"Main\"; INSERT INTO \"Main\" VALUES ('Bernd', NULL)");
    db->Exec("Child.db", "DELETE FROM \"Child\"");
    const Record bernd = main->OpenCursor()->First(1).at(0);
    MasterGuard guard{main.get(), &bernd, {0}};
    if (*c.otherWriter) db->Exec("Main.db", c.otherWriter);
    EXPECT_EQ(StatusOf([&] { child->Insert({"Bernd", "a line"}, &guard); }), c.status);
    if (c.status == Status::Locked) db->Exec("Main.db", "ROLLBACK");
    EXPECT_EQ(db->Rows("Child.db", "SELECT count(*) FROM \"Child\"").at(0).at(0), c.status == Status::Ok ? "1" : "0");
  }
  // A refused insert leaves no transaction open: the next one goes through.
  const Record bernd = main->OpenCursor()->First(1).at(0);
  MasterGuard guard{main.get(), &bernd, {0}};
  EXPECT_EQ(child->Insert({"Bernd", "again"}, &guard).values[1], "again");
}

INSTANTIATE_TEST_SUITE_P(, BothDrivers, testing::BothDrivers(), testing::DriverName);

}  // namespace
}  // namespace engine
