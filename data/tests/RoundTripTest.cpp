// What each of a user's actions costs the database, on each driver: statements, and round
// trips to the server (on SQLite each statement is one). The two grids of the window are
// stood in for by two links of five rows that ask what a grid asks after each action
// (the ends, the record count, and the place for the scroll bar when their window is
// full); the key samples are ready, so the places are what they are in a window that
// has been open a while.
#include <chrono>
#include <cstdio>
#include <thread>

#include "data/tests/Fixture.h"
#include "engine/PgSchema.h"
#include "engine/Traffic.h"
#include "engine/tests/support/TestDatabase.h"

namespace data::testing {
namespace {

constexpr int kMasters = 200;
constexpr int kRows = 5;         // each grid's rows
constexpr int kLongMaster = 101;  // the master with more lines than its grid shows

std::string MasterName(int i) {
  std::string digits = std::to_string(i);
  return "m" + std::string(3 - digits.size(), '0') + digits;
}

class RoundTripTest : public engine::testing::OnBothDrivers {
 protected:
  void SetUp() override {
    RecordWindow::SetChecks(true);
    OnBothDrivers::SetUp();
    if (!db) return;
    const std::string caseBlind = db->server() ? " COLLATE nocase" : "";
    db->CreateTable("Main", "\"M_Name\" VARCHAR(10) PRIMARY KEY");
    db->CreateTable("Child", "\"C_Name\" VARCHAR(10)" + caseBlind + ", \"C_Info\" VARCHAR(20)");
    std::string masters, lines;
    for (int i = 1; i <= kMasters; ++i) {
      masters += (i > 1 ? ", ('" : "('") + MasterName(i) + "')";
      for (int k = 0; k < (i == kLongMaster ? 40 : 2); ++k)
        lines += std::string(lines.empty() ? "" : ", ") + "('" + MasterName(i) + "', 'l" + std::to_string(k) + "')";
    }
    db->Exec("Main.db", "INSERT INTO \"Main\" VALUES " + masters);
    db->Exec("Child.db", "CREATE INDEX \"indC_Name\" ON \"Child\" (\"C_Name\" COLLATE NOCASE);"
                         "INSERT INTO \"Child\" VALUES " + lines);
    // As duogrid-admin demo makes them: others' writes are told.
    if (db->server()) db->Exec("", engine::NotifyTriggerSql(db->schema(), "Main") + ";" + engine::NotifyTriggerSql(db->schema(), "Child"));
    for (TDataSource* source : {&dsMain, &dsChild}) source->SetName(source == &dsMain ? "dsMain" : "dsChild");
    for (TTable* table : {&tblMain, &tblChild}) {
      table->SetDatabaseName("DB");
      table->SetTableName(table == &tblMain ? "Main.db" : "Child.db");
    }
    tblMain.Open();
    tblChild.SetIndexFieldNames("C_Name");
    tblChild.SetMasterSource(&dsMain);
    tblChild.SetMasterFields("M_Name");
    tblChild.Open();
    dsMain.SetDataSet(&tblMain);
    dsChild.SetDataSet(&tblChild);
    for (RecordingLink* grid : {&grdMain, &grdChild}) grid->SetBufferCount(kRows);
    grdMain.SetDataSource(&dsMain);
    grdChild.SetDataSource(&dsChild);
    // The samples are read in the background: a place is known once they are.
    tblMain.MoveBy(kLongMaster - 1);
    WaitForPlace(tblMain);
    WaitForPlace(tblChild);
    tblMain.First();
  }

  static void WaitForPlace(TTable& table) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!table.CurrentPlace() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(table.CurrentPlace()) << table.Name() << ": no sample";
  }

  // What a grid asks after the data set moved: its ends, whether it holds every record,
  // and the place for its scroll bar when its rows are full.
  void LookLikeGrids() {
    for (TTable* table : {&tblMain, &tblChild}) {
      table->Bof();
      table->Eof();
      if (table->WindowSize() == kRows && table->RecordCount() < 0) table->CurrentPlace();
    }
  }

  engine::Traffic Cost(const std::function<void()>& action) {
    const engine::Traffic before = engine::ThreadTraffic();
    action();
    LookLikeGrids();
    return engine::ThreadTraffic() - before;
  }

  std::string Master() { return tblMain.FieldByName("M_Name")->AsString(); }

  TDataSource dsMain, dsChild;
  TTable tblMain, tblChild;
  RecordingLink grdMain, grdChild;
};

// Each action with the most it may cost on a server (round trips, statements) and on
// SQLite (statements, each one call). Every action is repeated, so that a cost paid only
// now and then (a page of the master read ahead) shows in one of the repetitions.
TEST_P(RoundTripTest, EveryActionCostsAtMostItsRoundTrips) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::function<void()> action;
    int repeat;
    std::uint64_t roundTrips;        // on a server
    std::uint64_t serverStatements;  // in those round trips
    std::uint64_t sqliteStatements;
  };
  int edits = 0;
  auto appendLine = [&] {
    tblChild.Append();
    tblChild.FieldByName("C_Info")->SetAsString("new");
    tblChild.Post();
  };
  // On a server a master move reads along, in the detail's round trip, what the master's
  // window wants: its next records, and once it has moved away from an end, the records
  // at that end (so that Ctrl+Home and Ctrl+End need not read them).
  const std::vector<Case> cases = {
      {"master down within its grid", [&] { tblMain.First(); }, [&] { tblMain.Next(); }, kRows - 1, 1, 2, 1},
      {"master down past its grid's last row", [&] { tblMain.First(); }, [&] { tblMain.Next(); }, 60, 1, 4, 2},
      {"master up past its grid's first row", [&] { tblMain.Last(); }, [&] { tblMain.Prior(); }, 60, 1, 4, 2},
      {"master down, then up past the first row", [&] { tblMain.MoveBy(40); },
       [&] { tblMain.Prior(); }, 20, 1, 3, 2},
      // The page that lands on the master with more lines than its grid reads their last
      // ones along.
      {"master page down", [&] { tblMain.First(); }, [&] { tblMain.MoveBy(kRows); }, 20, 1, 4, 2},
      // The master's last (first) records are known: only that master's lines are read.
      {"master Ctrl+End", [&] { tblMain.First(); }, [&] { tblMain.Last(); }, 1, 1, 2, 2},
      {"master Ctrl+Home", [&] { tblMain.Last(); }, [&] { tblMain.First(); }, 1, 1, 2, 2},
      {"master Ctrl+End and Ctrl+Home in turn", [&] { tblMain.MoveBy(30); },
       [&] { tblMain.Last(), tblMain.First(); }, 3, 2, 4, 4},
      {"onto the master with more lines than its grid", [&] { tblMain.MoveBy(kLongMaster - 2); },
       [&] { tblMain.Next(); }, 1, 1, 3, 2},
      {"detail down past its grid's last row", [&] { tblMain.MoveBy(kLongMaster - 1); },
       [&] { tblChild.Next(); }, 30, 1, 1, 1},
      // Its last lines came with its first ones; each end then holds the other's.
      {"detail Ctrl+End and Ctrl+Home in more lines than its grid", [&] { tblMain.MoveBy(kLongMaster - 1); },
       [&] { tblChild.Last(), tblChild.First(); }, 3, 0, 0, 2},
      // Known ends: on a server others' writes are told, so they are not read again.
      {"detail page down past the last of its two lines", [&] { tblMain.MoveBy(3); },
       [&] { tblChild.MoveBy(kRows); }, 3, 0, 0, 1},
      {"detail Ctrl+End and Ctrl+Home on two lines", [&] { tblMain.MoveBy(3); },
       [&] { tblChild.Last(), tblChild.First(); }, 3, 0, 0, 2},
      // The write alone: the line is placed among those the window holds (the new one
      // after the last), and the count follows. The first post, not measured, sets the
      // session up; on SQLite an append reads the last lines again (its ends are not
      // trusted), and the write's own statements add up (its transaction, the master's check).
      {"a line appended and posted", [&] { tblMain.MoveBy(kLongMaster - 1), appendLine(); }, appendLine, 3, 1, 1, 5},
      {"a line's text changed and posted", [&] { tblMain.MoveBy(kLongMaster - 1), tblChild.MoveBy(2); },
       [&] {
         tblChild.Edit();
         tblChild.FieldByName("C_Info")->SetAsString("changed " + std::to_string(++edits));
         tblChild.Post();
       },
       3, 1, 1, 1},
  };
  const bool server = db->server();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tblMain.First();
    c.setUp();
    LookLikeGrids();  // as the grids do after every action
    engine::Traffic most;
    for (int i = 0; i < c.repeat; ++i) {
      const engine::Traffic cost = Cost(c.action);
      most = {std::max(most.statements, cost.statements), std::max(most.roundTrips, cost.roundTrips)};
      if (server) EXPECT_LE(cost.roundTrips, c.roundTrips) << "repetition " << i << ", " << cost.statements << " statements";
      else EXPECT_EQ(cost.roundTrips, cost.statements) << "each statement is one call";
      EXPECT_LE(cost.statements, server ? c.serverStatements : c.sqliteStatements) << "repetition " << i;
    }
    std::printf("%s: at most %llu statements in %llu round trips\n", c.what,
                static_cast<unsigned long long>(most.statements), static_cast<unsigned long long>(most.roundTrips));
  }
}

// What went along with the reads is true: the detail's count for its scroll bar, read
// with its first page, and the master's records read ahead with the detail's pages, on
// which the master lands name after name.
TEST_P(RoundTripTest, WhatIsReadAlongIsWhatTheTablesHold) {
  tblMain.MoveBy(kLongMaster - 2);
  tblMain.Next();
  const engine::Traffic before = engine::ThreadTraffic();
  const std::optional<TDataSet::Place> place = tblChild.CurrentPlace();
  // On a server it came with the page; SQLite reads it now (alone it costs no round trip).
  if (db->server()) {
    EXPECT_EQ(engine::ThreadTraffic() - before, engine::Traffic{}) << "known from the read";
  }
  ASSERT_TRUE(place);
  EXPECT_EQ(place->rank, 0);
  EXPECT_EQ(place->count, 40);
  tblChild.MoveBy(3);
  EXPECT_EQ(tblChild.CurrentPlace()->rank, 3);
  tblMain.First();
  for (int i = 2; i <= kMasters; ++i) {
    tblMain.Next();
    LookLikeGrids();
    ASSERT_EQ(Master(), MasterName(i));
    ASSERT_EQ(tblChild.FieldByName("C_Name")->AsString(), MasterName(i));
  }
  EXPECT_TRUE(tblMain.Eof());
  for (int i = kMasters - 1; i >= 1; --i) {
    tblMain.Prior();
    LookLikeGrids();
    ASSERT_EQ(Master(), MasterName(i));
  }
}

// The ends a window took along with its reads (on a server) are the tables': Ctrl+End and
// Ctrl+Home show the last and the first records, in the master and in the detail with
// more lines than its grid; after another session's writes at both ends the next check
// shows them there (records added past the master's ends and one in its grid, the
// detail's first and last lines gone).
TEST_P(RoundTripTest, TheEndsGoneToAreTheTablesAlsoAfterAnotherSessionsWritesThere) {
  TTable mains, lines;  // read anew for each look
  for (TTable* truth : {&mains, &lines}) {
    truth->SetDatabaseName("DB");
    truth->SetTableName(truth == &mains ? "Main.db" : "Child.db");
  }
  lines.SetIndexFieldNames("C_Name");
  const std::string longMaster = MasterName(kLongMaster);
  auto truth = [&](TTable& table, const char* field) {
    table.Close();
    table.Open();
    if (&table == &lines) table.SetRange({longMaster}, {longMaster});
    return Column(table, field);
  };
  // The grid's rows at that end of `all`, the current one marked.
  auto atEnd = [](std::vector<std::string> all, bool last) {
    std::vector<std::string> rows(last ? all.end() - kRows : all.begin(), last ? all.end() : all.begin() + kRows);
    (last ? rows.back() : rows.front()) += "*";
    return rows;
  };
  auto shownLines = [&] {
    std::vector<std::string> rows;
    for (int row = 0; row < grdChild.RecordCount(); ++row)
      rows.push_back(Cell(grdChild, row, 1) + (grdChild.RowIsCurrent(row) ? "*" : ""));
    return rows;
  };
  auto detailEnds = [&] {
    const std::vector<std::string> all = truth(lines, "C_Info");
    tblChild.Last();
    LookLikeGrids();
    EXPECT_EQ(shownLines(), atEnd(all, true));
    tblChild.First();
    LookLikeGrids();
    EXPECT_EQ(shownLines(), atEnd(all, false));
    return all;
  };
  tblMain.MoveBy(kLongMaster - 1);
  LookLikeGrids();
  ASSERT_EQ(Master(), longMaster);
  const std::vector<std::string> all = detailEnds();
  db->Exec("Main.db", "INSERT INTO \"Main\" VALUES ('m000'), ('" + MasterName(kLongMaster - 1) + "a'), ('m999')");  // one in its grid
  db->Exec("Child.db", "DELETE FROM \"Child\" WHERE \"C_Name\" = '" + longMaster + "' AND \"C_Info\" IN ('" +
                           all.front() + "', '" + all.back() + "')");
  bool mainChanged = false, childChanged = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !(mainChanged && childChanged) && std::chrono::steady_clock::now() < end;) {
    mainChanged |= tblMain.CheckForChanges();
    childChanged |= tblChild.CheckForChanges();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(mainChanged && childChanged) << "the writes are told";
  {
    SCOPED_TRACE("the detail after the check");
    EXPECT_EQ(detailEnds().size(), all.size() - 2);
  }
  const std::vector<std::string> masters = truth(mains, "M_Name");
  ASSERT_EQ(masters.size(), static_cast<std::size_t>(kMasters + 3));
  tblMain.Last();
  LookLikeGrids();
  EXPECT_EQ(Shown(grdMain), atEnd(masters, true));
  tblMain.First();
  LookLikeGrids();
  EXPECT_EQ(Shown(grdMain), atEnd(masters, false));
}

// Before a table's key sample is ready (no place asked for yet) a read of its range that
// comes back full tells that the range is long: on a server the next read from an end
// takes the other end along, and after the first Ctrl+End and Ctrl+Home, each of which
// may read once, Ctrl+End and Ctrl+Home in turn read nothing; the rows shown are the
// range's last and first ones all the same.
TEST_P(RoundTripTest, ALongRangeKnownFromAReadHasItsEndsTakenAlongBeforeTheSampleIsReady) {
  TTable lines, truth;
  TDataSource source;
  RecordingLink grid;
  for (TTable* table : {&lines, &truth}) {
    table->SetDatabaseName("DB");
    table->SetTableName("Child.db");
    table->SetIndexFieldNames("C_Name");
    table->Open();
    table->SetRange({MasterName(kLongMaster)}, {MasterName(kLongMaster)});
  }
  const std::vector<std::string> all = Column(truth, "C_Info");
  ASSERT_EQ(all.size(), 40u);
  source.SetDataSet(&lines);
  grid.SetBufferCount(kRows);
  grid.SetDataSource(&source);
  auto cost = [](const std::function<void()>& action) {
    const engine::Traffic before = engine::ThreadTraffic();
    action();
    return engine::ThreadTraffic() - before;
  };
  auto shown = [&] {
    std::vector<std::string> rows;
    for (int row = 0; row < grid.RecordCount(); ++row) rows.push_back(Cell(grid, row, 1));
    return rows;
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const engine::Traffic toLast = cost([&] { lines.Last(); });
    EXPECT_EQ(shown(), std::vector<std::string>(all.end() - kRows, all.end()));
    const engine::Traffic toFirst = cost([&] { lines.First(); });
    EXPECT_EQ(shown(), std::vector<std::string>(all.begin(), all.begin() + kRows));
    if (db->server()) {
      EXPECT_LE(toLast.roundTrips, i == 0 ? 1u : 0u) << "Ctrl+End";
      EXPECT_LE(toFirst.roundTrips, i == 0 ? 1u : 0u) << "Ctrl+Home";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, RoundTripTest, engine::testing::BothDrivers(), engine::testing::DriverName);

}  // namespace
}  // namespace data::testing
