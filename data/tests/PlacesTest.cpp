// Places in big tables: the current record's rank and the count from the key sample,
// jumps to a rank (a seek and a few skips, not a walk), long moves that jump, and the
// find by a key's start, in the whole table and within a detail's range.
#include <chrono>
#include <thread>

#include "data/tests/Fixture.h"

namespace data::testing {
namespace {

class PlacesTest : public DataTest {
 public:
  PlacesTest() {
    Exec("Child.db",
         "PRAGMA journal_mode=WAL; CREATE TABLE Child(C_Name VARCHAR(30), C_Info VARCHAR(80));"
         "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
         // 30,000 lines of 3,000 names, and 2,500 more lines of the name 'm0500'.
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 32499)"
         " INSERT INTO Child SELECT CASE WHEN i >= 30000 THEN 'M0500' ELSE printf('m%04d', i % 3000) END, i FROM n");
  }
  // The data set's records in its order, as SQLite orders them (rowids).
  std::vector<std::int64_t> Order(const std::string& where = "") {
    std::vector<std::int64_t> ids;
    for (const auto& row : Rows("Child.db", "SELECT rowid FROM Child " + where + " ORDER BY C_Name COLLATE NOCASE, rowid"))
      ids.push_back(std::stoll(*row[0]));
    return ids;
  }
  std::int64_t Rowid(TTable& table) { return std::stoll(Rows("Child.db", "SELECT rowid FROM Child WHERE C_Info = '" +
                                                                   table.FieldByName("C_Info")->AsString() + "'")[0][0].value()); }
  // The sample is read in the background: waiting for it is waiting for an event.
  TDataSet::Place WaitForPlace(TTable& table) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!table.CurrentPlace() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(table.CurrentPlace()) << "no sample";
    return table.CurrentPlace().value_or(TDataSet::Place{});
  }
};

TEST_F(PlacesTest, JumpsAndLongMovesLandOnTheRecordAtTheRankInTheWholeTable) {
  const std::vector<std::int64_t> order = Order();
  auto table = MakeTable("tblChild", "Child.db");
  table->SetIndexName("indC_Name");
  table->Open();
  TDataSet::Place place = WaitForPlace(*table);
  EXPECT_EQ(place.rank, 0);
  EXPECT_EQ(place.count, 32500);
  EXPECT_FALSE(place.exact) << "a key in eight sampled: estimated";
  for (std::int64_t rank : {std::int64_t{17}, std::int64_t{16000}, std::int64_t{32498}, std::int64_t{5}}) {
    ASSERT_TRUE(table->MoveToRank(rank));
    EXPECT_EQ(Rowid(*table), order[static_cast<std::size_t>(rank)]) << rank;
    EXPECT_EQ(table->CurrentPlace()->rank, rank);
  }
  const std::uint64_t fetched = table->FetchedRecords();
  EXPECT_EQ(table->MoveBy(20000), 20000);
  EXPECT_EQ(Rowid(*table), order[20005]);
  EXPECT_LT(table->FetchedRecords() - fetched, 100u) << "a jump reads a window, not 20,000 records";
  EXPECT_EQ(table->MoveBy(-30000), -20005) << "stops at the first record";
  EXPECT_TRUE(table->Bof());
  ASSERT_TRUE(table->MoveToRank(1000000));
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->CurrentPlace()->rank, 32499);

  // A find lands on the key's first record; its rank is estimated within half a step.
  ASSERT_TRUE(table->FindNearest("M1500"));
  EXPECT_EQ(table->FieldByName("C_Name")->AsString(), "m1500");
  const auto exact = static_cast<std::int64_t>(std::find(order.begin(), order.end(), Rowid(*table)) - order.begin());
  EXPECT_NEAR(static_cast<double>(table->CurrentPlace()->rank), static_cast<double>(exact), 4) << "4,096 keys: a step of 8";
  EXPECT_FALSE(table->FindNearest("zzz")) << "nothing at or after it";
  EXPECT_TRUE(table->Eof());
}

TEST_F(PlacesTest, WithinADetailsRangeRanksCountFromTheRangesStart) {
  const std::vector<std::int64_t> lines = Order("WHERE C_Name = 'm0500' COLLATE NOCASE");
  ASSERT_EQ(lines.size(), 2510u);
  auto table = MakeTable("tblChild", "Child.db");
  table->SetIndexName("indC_Name");
  table->Open();
  table->SetRange({"m0500"}, {"m0500"});
  const TDataSet::Place place = WaitForPlace(*table);
  EXPECT_EQ(place.rank, 0);
  EXPECT_EQ(place.count, 2510);
  for (std::int64_t rank : {std::int64_t{2000}, std::int64_t{1}, std::int64_t{1255}}) {
    ASSERT_TRUE(table->MoveToRank(rank));
    EXPECT_EQ(Rowid(*table), lines[static_cast<std::size_t>(rank)]) << rank;
  }
  table->Last();
  EXPECT_EQ(table->CurrentPlace()->rank, 2509);
  EXPECT_EQ(Rowid(*table), lines.back());
  EXPECT_TRUE(table->FindNearest("A")) << "before the range: its first record";
  EXPECT_EQ(Rowid(*table), lines.front());
  EXPECT_EQ(table->CurrentPlace()->rank, 0);

  table->SetRange({"m0007"}, {"m0007"});  // ten lines: counted
  EXPECT_EQ(table->CurrentPlace()->count, 10);
  table->Append();
  table->FieldByName("C_Name")->SetAsString("m0007");
  table->FieldByName("C_Info")->SetAsString("new");
  table->Post();
  EXPECT_EQ(table->CurrentPlace()->count, 11) << "this table's own post counts at once";
}

// A table whose every key the sample holds is counted exactly, until this table posts
// (its own post is counted, but not placed among the sampled keys).
TEST_F(DataTest, PlacesAreExactWhileTheSampleHoldsEveryKey) {
  Exec("Main.db", "CREATE TABLE Main(M_Name VARCHAR(30) PRIMARY KEY);"
                  "INSERT INTO Main VALUES ('a'), ('b'), ('c'), ('d'), ('e'), ('f'), ('g');");
  auto table = MakeTable("tblMain", "Main.db");
  table->Open();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!table->CurrentPlace() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(table->CurrentPlace()) << "no sample";
  table->MoveBy(1);
  EXPECT_EQ(table->CurrentPlace()->rank, 1);
  EXPECT_EQ(table->CurrentPlace()->count, 7);
  EXPECT_TRUE(table->CurrentPlace()->exact);
  table->Append();
  table->FieldByName("M_Name")->SetAsString("bb");
  table->Post();
  EXPECT_EQ(table->CurrentPlace()->count, 8);
  EXPECT_FALSE(table->CurrentPlace()->exact);
}

}  // namespace
}  // namespace data::testing
