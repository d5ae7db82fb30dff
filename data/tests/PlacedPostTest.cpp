// A post shows its record without a read where the window can place it among the
// records it holds: on both drivers, in a case-blind order with ties and blanks, the
// window afterwards is what a fresh read of the table shows around the record (its rows
// consecutive, the record current, the records held beyond both ends the true ones), and
// the post read nothing exactly where the record fell among those held or past an end
// the window knew.
#include <algorithm>
#include <cctype>

#include "data/tests/Fixture.h"
#include "engine/PgSchema.h"
#include "engine/tests/support/TestDatabase.h"

namespace data::testing {
namespace {

constexpr int kRows = 4;

class PlacedPostTest : public engine::testing::OnBothDrivers {
 protected:
  void SetUp() override {
    RecordWindow::SetChecks(true);
    OnBothDrivers::SetUp();
    if (!db) return;
    db->CreateTable("Child", std::string("\"C_Name\" VARCHAR(10)") + (db->server() ? " COLLATE nocase" : "") +
                                 ", \"C_Info\" VARCHAR(20)");
    // Blanks, keys that differ only in case, and ties, then one key each.
    const std::vector<std::string> keys = {"", "", "", "a", "A", "a", "b", "B", "b", "B", "c", "C", "c"};
    std::string rows;
    for (int i = 0; i < 40; ++i) {
      const std::string key = i < static_cast<int>(keys.size()) ? keys[i] : "k" + std::to_string(10 + i);
      rows += std::string(rows.empty() ? "" : ", ") + "(" + (key.empty() ? "NULL" : "'" + key + "'") + ", 'r" +
              std::to_string(i) + "')";
    }
    db->Exec("Child.db", "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\" COLLATE NOCASE);"
                         "INSERT INTO \"Child\" VALUES " + rows);
    if (db->server()) db->Exec("", engine::NotifyTriggerSql(db->schema(), "Child"));
    for (TTable* table : {&tbl, &truth}) {
      table->SetName(table == &tbl ? "tblChild" : "truth");
      table->SetDatabaseName("DB");
      table->SetTableName("Child.db");
      table->SetIndexFieldNames("C_Name");
    }
    source.SetDataSet(&tbl);
    grid.SetBufferCount(kRows);
    grid.SetDataSource(&source);
    tbl.Open();
  }

  // The table's records as a fresh read walks them, in the range `tbl` has.
  std::vector<std::string> Truth(bool ranged) {
    truth.Close();
    truth.Open();
    if (ranged) truth.SetRange({"b"}, {"b"});
    return Column(truth, "C_Info");
  }
  std::string Info() { return tbl.FieldByName("C_Info")->AsString(); }

  TDataSource source;
  TTable tbl, truth;
  RecordingLink grid;
};

TEST_P(PlacedPostTest, APostedRecordIsWhereAFreshReadFindsIt) {
  enum class Placed { Yes, No, Either };  // Either: the drivers put blanks at different ends
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::function<void()> change;  // up to the post
    Placed placed;
    bool ranged = false;
  };
  int added = 0;
  auto insert = [&](const std::optional<std::string>& key) {
    tbl.Insert();
    if (key) tbl.FieldByName("C_Name")->SetAsString(*key);
    tbl.FieldByName("C_Info")->SetAsString("new" + std::to_string(++added));
  };
  auto setKey = [&](const std::string& key) {
    tbl.Edit();
    tbl.FieldByName("C_Name")->SetAsString(key);
  };
  // The key of the record `back` places before the current one, as a fresh read has it.
  auto keyBefore = [&](int back) {
    const std::vector<std::string> infos = Truth(false);
    const auto at = std::find(infos.begin(), infos.end(), Info()) - infos.begin();
    truth.First();
    truth.MoveBy(static_cast<int>(at) - back);
    return truth.FieldByName("C_Name")->AsString();
  };
  std::string key;
  const std::vector<Case> cases = {
      {"a new record of a tied key among those held", [&] { tbl.First(); }, [&] { insert("b"); }, Placed::Yes},
      {"an edit that changes only the case", [&] { tbl.First(), tbl.MoveBy(4); },
       [&] {
         std::string flipped = tbl.FieldByName("C_Name")->AsString();
         for (char& ch : flipped) ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
         setKey(flipped);
       },
       Placed::Yes},
      {"an edit that moves the record a few places on", [&] { tbl.First(), tbl.MoveBy(1); }, [&] { setKey("C"); },
       Placed::Yes},
      {"a new record held before the window", [&] { tbl.First(), tbl.MoveBy(20), key = keyBefore(6); },
       [&] { insert(key); }, Placed::Yes},
      {"an edit that moves the record before the window", [&] { tbl.First(), tbl.MoveBy(22), key = keyBefore(5); },
       [&] { setKey(key); }, Placed::Yes},
      {"a new record beyond the records held", [&] { tbl.First(); }, [&] { insert("zz"); }, Placed::No},
      {"a new record past the last, whose end the window knows", [&] { tbl.Last(); }, [&] { insert("zz"); },
       Placed::Yes},
      {"a new record with a blank key", [&] { tbl.First(); }, [&] { insert(std::nullopt); }, Placed::Either},
      {"a new record in a range of a case-blind key", [&] { tbl.SetRange({"b"}, {"b"}), tbl.Last(); },
       [&] { insert("B"); }, Placed::Yes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tbl.CancelRange();
    c.setUp();
    c.change();
    const std::string posted = Info();
    const std::uint64_t reads = tbl.Reads();
    tbl.Post();
    if (c.placed == Placed::Yes) {
      EXPECT_EQ(tbl.Reads() - reads, 0u) << "placed without a read";
    } else if (c.placed == Placed::No) {
      EXPECT_GT(tbl.Reads() - reads, 0u) << "read around";
    }
    ASSERT_EQ(Info(), posted) << "the posted record is current";
    const std::vector<std::string> order = Truth(c.ranged);
    std::vector<std::string> rows;
    for (int row = 0; row < grid.RecordCount(); ++row) rows.push_back(Cell(grid, row, 1));
    ASSERT_EQ(rows.size(), std::min<std::size_t>(kRows, order.size()));
    const auto first = std::find(order.begin(), order.end(), rows.front());
    ASSERT_LE(first + static_cast<std::ptrdiff_t>(rows.size()), order.end());
    EXPECT_EQ(rows, std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(rows.size())))
        << "the rows are consecutive records of the table";
    // The records held beyond both ends are the table's: moves there land on them.
    int at = static_cast<int>(std::find(order.begin(), order.end(), posted) - order.begin());
    for (const int distance : {-9, 13, -4}) {
      const int moved = tbl.MoveBy(distance);
      ASSERT_EQ(moved, std::clamp<int>(at + distance, 0, static_cast<int>(order.size()) - 1) - at);
      at += moved;
      ASSERT_EQ(Info(), order[static_cast<std::size_t>(at)]) << "after moving " << distance;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PlacedPostTest, engine::testing::BothDrivers(), engine::testing::DriverName);

}  // namespace
}  // namespace data::testing
