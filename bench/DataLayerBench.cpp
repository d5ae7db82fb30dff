// The user's actions in the data layer alone (no grid), and beneath it the engine's
// cursors and plain SQLite statements, to show where the time of an action goes. Two
// links stand in for the grids: each asks for kRows buffers and every action ends by
// reading every row they see, as a grid's paint would.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "bench/Registration.h"
#include "bench/Samples.h"
#include "bench/TableFile.h"
#include "data/DataLink.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Table.h"
#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/Record.h"
#include "engine/Status.h"
#include "engine/Table.h"

namespace bench {

namespace {

// The rows a link asks for and also the step of a page move. The plain SQLite statement further
// down repeats the number as LIMIT 20 in its text, so the two must change together.
constexpr int kRows = 20;

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one. The casts to unsigned char are needed since std::tolower is undefined for negative values
// other than EOF.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Stands in for a grid. RecordCount can be below kRows, for instance with a master that has ten
// lines, so Read goes by the count and not by the constant.
class RowsLink : public data::TDataLink {
 public:
  RowsLink() { SetBufferCount(kRows); }
  // What a paint reads: every value of every row the link sees.
  std::size_t Read() const {
    std::size_t bytes = 0;
    for (int row = 0; row < RecordCount(); ++row)
      for (const engine::Value& v : RowValues(row)) bytes += v ? v->size() : 0;
    // Makes the sum count as used, so the compiler cannot drop the loop that reads the values.
    benchmark::DoNotOptimize(bytes);
    return bytes;
  }
};

// The program's data wiring without its window: FormCreate's steps, the links in place of
// the grids' DataSource.
struct Wired {
  // The declaration order matters: members are destroyed in reverse, so the links go before the
  // sources they point to, and the sources before the tables.
  data::TTable tblMain, tblChild;
  data::TDataSource dsMain, dsChild;
  RowsLink mainRows, childRows;

  Wired() {
    tblMain.SetName("tblMain");
    tblChild.SetName("tblChild");
    tblMain.SetDatabaseName("DB");
    tblChild.SetDatabaseName("DB");
    tblMain.SetTableName("Main.db");
    tblChild.SetTableName("Child.db");
    // Both tables are opened before the detail gets its master and index, so the later steps act
    // on open data sets and their cost is part of what Open measures.
    tblMain.SetActive(true);
    tblChild.SetActive(true);
    tblChild.SetMasterSource(&dsMain);
    // Pairs the master's M_Name with C_Name, the detail's index field set below; from then on the
    // detail shows the lines of the current master.
    tblChild.SetMasterFields("M_Name");
    tblChild.SetIndexName("indC_Name");
    tblChild.SetIndexFieldNames("C_Name");
    dsMain.SetDataSet(&tblMain);
    dsChild.SetDataSet(&tblChild);
    mainRows.SetDataSource(&dsMain);
    childRows.SetDataSource(&dsChild);
  }
  void Read() const {
    mainRows.Read();
    childRows.Read();
  }
  // Setup only: the record before the master with the most details.
  void ToBeforeBigMaster(const Fixture& f) {
    tblMain.First();
    // bigMasterRow counts from 0 and First stands on row 0. With bigMasterRow 500, MoveBy(499)
    // stops on row 499, and the caller's Next then lands on the big master.
    tblMain.MoveBy(static_cast<int>(f.bigMasterRow) - 1);
  }
};

// The clock is read before the wiring is torn down, so an iteration covers building it and the
// first read of both links. The teardown follows with the timer paused.
void Open(benchmark::State& state, const Fixture&) {
  for (auto _ : state) {
    const auto start = Samples::Clock::now();
    auto wired = std::make_unique<Wired>();
    wired->Read();
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
    state.PauseTiming();
    wired.reset();
    state.ResumeTiming();
  }
}

// Walks down the master one record per iteration and goes back to the first at the end of the
// table, or when moves reaches 1999, 3999 and so on, which keeps the walk within the same stretch
// of a large table.
void MasterMove(benchmark::State& state, const Fixture& f) {
  Wired w;
  Samples samples;
  // Taken once before the loop, so fetched_per_move also spreads the records read by the untimed
  // returns to First over the moves.
  const std::uint64_t fetchedBefore = w.tblMain.FetchedRecords() + w.tblChild.FetchedRecords();
  int moves = 0;
  for (auto _ : state) {
    if (w.tblMain.Eof() || moves % 2000 == 1999) {
      state.PauseTiming();
      w.tblMain.First();
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] {
      w.tblMain.Next();
      w.Read();
    });
    ++moves;
  }
  samples.Report(state);
  state.counters["fetched_per_move"] =
      static_cast<double>(w.tblMain.FetchedRecords() + w.tblChild.FetchedRecords() - fetchedBefore) / moves;
  // The detail must follow: its first line belongs to the current master (or it is empty).
  const std::string master = w.tblMain.FieldByName("M_Name")->AsString();
  // The names are compared without case because the detail's index matches them that way: a line
  // stored as "ABC" belongs to the master "abc".
  Require(state, w.tblChild.IsEmpty() || SameNoCase(w.tblChild.FieldByName("C_Name")->AsString(), master),
          "the detail does not follow the master");
  Require(state, f.masterRows > 0, "no masters");
}

// Moves a whole window of kRows records per iteration, so both links get new rows each time; the
// return to the top is left out of the time.
void MasterPageDown(benchmark::State& state, const Fixture&) {
  Wired w;
  Samples samples;
  for (auto _ : state) {
    if (w.tblMain.Eof()) {
      state.PauseTiming();
      w.tblMain.First();
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] {
      w.tblMain.MoveBy(kRows);
      w.Read();
    });
  }
  samples.Report(state);
}

void Last(benchmark::State& state, const Fixture& f, bool detail) {
  Wired w;
  // For the detail the master is first put on the record with the most lines, so that Last has a
  // long range to cross.
  if (detail) w.ToBeforeBigMaster(f), w.tblMain.Next();
  data::TTable& table = detail ? w.tblChild : w.tblMain;
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    // Back to the first record untimed, so that each timed Last starts from the far end and not
    // from where the previous one stopped.
    table.First();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] {
      table.Last();
      w.Read();
    });
  }
  samples.Report(state);
  Require(state, table.Eof(), "Last did not reach the last record");
  // Eof alone would also hold on a wrong last record, so the master's name is compared with the
  // one the fixture knows. The detail is checked by Eof only.
  if (!detail) Require(state, table.FieldByName("M_Name")->AsString() == f.lastMaster, "Last is not the last master");
}

// Each iteration repeats the same single step onto the big master; walking back to the record
// before it is setup and stays untimed.
void BigMasterMove(benchmark::State& state, const Fixture& f) {
  Wired w;
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    w.ToBeforeBigMaster(f);
    state.ResumeTiming();
    TimeOnce(state, samples, [&] {
      w.tblMain.Next();
      w.Read();
    });
  }
  samples.Report(state);
  Require(state, w.tblMain.FieldByName("M_Name")->AsString() == f.bigMaster, "not on the master with most details");
  // The link shows a full window or, if the master has fewer lines, all of them: 20 of 10,000
  // lines, but 5 of 5.
  Require(state, w.childRows.RecordCount() == std::min<std::int64_t>(kRows, f.bigMasterRows),
          "the detail does not show the big master's lines");
}

void BigMasterPageThrough(benchmark::State& state, const Fixture& f) {
  Wired w;
  w.ToBeforeBigMaster(f);
  w.tblMain.Next();
  Samples pages;
  double pageCount = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.tblChild.First();
    state.ResumeTiming();
    const auto start = Samples::Clock::now();
    // Both counts restart with each pass, so the counter and the check describe the last pass.
    // rows starts at 1 because First already stands on a line that no MoveBy reports.
    pageCount = 0, rows = 1;
    for (;;) {
      const auto pageStart = Samples::Clock::now();
      // With 10,000 lines, 499 moves of 20 bring rows to 9,981, the next move returns 19 and makes
      // it 10,000, and one more returns 0 and ends the loop. That gives 500 pages but 501 samples,
      // since the last call is timed before the test.
      const int moved = w.tblChild.MoveBy(kRows);
      w.Read();
      pages.Add(Samples::Clock::now() - pageStart);
      if (moved == 0) break;
      ++pageCount, rows += moved;
    }
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
  }
  pages.Report(state);
  state.counters["pages"] = pageCount;
  Require(state, rows == static_cast<double>(f.bigMasterRows), "paging did not pass every line of the big master");
}

// Shared by the benchmarks that write and never reset, so no two of them use the same number in a
// text, even after Restore has removed the earlier rows.
int appended = 0;

// The five steps of an add button: Append, the edit's text, FieldByName, SetAsString, Post.
// Between appends the same insert goes through a second engine connection, so the
// commit's own cost is measured beside it under the same disk load.
void Append(benchmark::State& state, const Fixture& f, bool detail) {
  // Restoring first gives the run the tables as built. The inner block then closes the wiring and
  // the second connection before the last Restore removes what they wrote.
  f.Restore();
  {
    Wired w;
    data::TTable& table = detail ? w.tblChild : w.tblMain;
    const std::string field = detail ? "C_Info" : "M_Name";
    std::unique_ptr<engine::Table> raw = engine::Database::OpenAlias("DB").OpenTable(detail ? "Child.db" : "Main.db");
    Samples samples, commits;
    for (auto _ : state) {
      const std::string text = (detail ? "Line added by the benchmark " : "Zz data ") + std::to_string(++appended);
      state.PauseTiming();
      const std::string other = "Zz commit " + std::to_string(appended);
      const auto start = Samples::Clock::now();
      // The detail record takes its own text as C_Name too, so it falls under a name of its own
      // and does not lengthen the list of lines the window shows.
      raw->Insert(detail ? engine::Values{other, other} : engine::Values{other});
      commits.Add(Samples::Clock::now() - start);
      state.ResumeTiming();
      TimeOnce(state, samples, [&] {
        table.Append();
        table.FieldByName(field)->SetAsString(text);
        table.Post();
        w.Read();
      });
    }
    samples.Report(state);
    state.counters["commit_us"] = commits.Quantile(0.5);
    Require(state, table.State() == data::TDataSetState::dsBrowse, "the append was not posted");
  }
  f.Restore();
}

// The commit alone, through the engine: what an append costs at the least.
void EngineInsert(benchmark::State& state, const Fixture& f, bool detail) {
  // Restored on both sides of an inner block, so the table and its database are closed before the
  // added records are removed.
  f.Restore();
  {
    engine::Database db = engine::Database::OpenAlias("DB");
    std::unique_ptr<engine::Table> table = db.OpenTable(detail ? "Child.db" : "Main.db");
    Samples samples;
    for (auto _ : state) {
      const std::string text = "Zz engine " + std::to_string(++appended);
      // A detail goes under the big master, into the longest run of equal names in the index. The
      // values are built ahead of the timed step, which leaves only Insert in it.
      const engine::Values values = detail ? engine::Values{f.bigMaster, text} : engine::Values{text};
      TimeOnce(state, samples, [&] { benchmark::DoNotOptimize(table->Insert(values)); });
    }
    samples.Report(state);
  }
  f.Restore();
}

// The engine's cursors alone: master one record on, the detail re-ranged, its first rows.
void EngineMasterMove(benchmark::State& state, const Fixture&) {
  engine::Database db = engine::Database::OpenAlias("DB");
  std::unique_ptr<engine::Table> main = db.OpenTable("Main.db");
  std::unique_ptr<engine::Table> child = db.OpenTable("Child.db");
  std::unique_ptr<engine::Cursor> masters = main->OpenCursor();
  std::unique_ptr<engine::Cursor> details = child->OpenCursor("indC_Name");
  // The walk needs at least one master: the loop reads current.front() without testing for an
  // empty result.
  std::vector<engine::Record> current = masters->First(1);
  Samples samples;
  int moves = 0;
  for (auto _ : state) {
    // Returns to the top at the same move numbers as MasterMove, so both benchmarks cover the same
    // stretch of the table and their figures can be compared.
    if (moves++ % 2000 == 1999) current = masters->First(1);
    TimeOnce(state, samples, [&] {
      // Asks for the record following the current one by passing that record itself, so no
      // position is counted. An empty answer means the end, and the walk starts over.
      std::vector<engine::Record> next = masters->After(current.front(), 1);
      if (next.empty()) next = masters->First(1);
      current = std::move(next);
      // Both ends of the range are the current master's name, which limits the detail cursor to
      // the lines of that master.
      details->SetRange(engine::Range{{current.front().values[0]}, {current.front().values[0]}});
      benchmark::DoNotOptimize(details->First(kRows));
    });
  }
  samples.Report(state);
}

// Opening both tables in the engine alone: the files, their structure, a cursor each.
void EngineOpen(benchmark::State& state, const Fixture&) {
  Samples samples;
  for (auto _ : state) {
    // The database, tables and cursors are locals of the timed step, so closing them is timed as
    // well, unlike in the Open benchmark, which tears down after reading the clock.
    TimeOnce(state, samples, [&] {
      engine::Database db = engine::Database::OpenAlias("DB");
      std::unique_ptr<engine::Table> main = db.OpenTable("Main.db");
      std::unique_ptr<engine::Table> child = db.OpenTable("Child.db");
      benchmark::DoNotOptimize(main->OpenCursor()->First(kRows));
      benchmark::DoNotOptimize(child->OpenCursor("indC_Name")->First(kRows));
    });
  }
  samples.Report(state);
}

// The change watch's tick on the window's two data sets when no one wrote: what the
// forms layer pays four times a second for noticing other writers (goal: 20 µs at most).
void ChangeCheckUnchanged(benchmark::State& state, const Fixture&) {
  Wired w;
  Samples samples;
  bool refreshed = false;
  for (auto _ : state) {
    TimeOnce(state, samples, [&] {
      // Both results are stored before they are combined. Calling the checks inside the ||
      // expression would skip the detail's check once a change had been seen.
      const bool master = w.tblMain.CheckForChanges();
      const bool detail = w.tblChild.CheckForChanges();
      refreshed = refreshed || master || detail;
    });
  }
  samples.Report(state);
  Require(state, !refreshed, "a check found a change where no one wrote");
}

// A post meeting another connection's lock (BEGIN EXCLUSIVE): how long the caller, the
// GUI thread in the window, waits before the post fails with "Table is busy" and the
// record stays pending (goal: about a second).
void PostUnderLock(benchmark::State& state, const Fixture& f) {
  f.Restore();
  {
    Wired w;
    // The lock is held through a connection apart from the one the window's tables use, as another
    // program would hold it, and stays for the whole loop.
    TableFile holder(f.folder / "Main.db");
    holder.Text("BEGIN EXCLUSIVE");
    Samples samples;
    // Starts true and can only turn false, so a single post that succeeds, fails with another
    // error code or loses its pending record fails the whole benchmark.
    bool refused = true;
    for (auto _ : state) {
      w.tblMain.Append();
      w.tblMain.FieldByName("M_Name")->SetAsString("Zz locked " + std::to_string(++appended));
      // Only Post is timed; appending the record and setting its text happen before, and they do
      // not have to succeed against the lock in the measured time.
      TimeOnce(state, samples, [&] {
        try {
          w.tblMain.Post();
          refused = false;
        } catch (const data::EDBEngineError& error) {
          refused = refused && error.ErrorCode() == static_cast<std::uint16_t>(engine::Status::Locked);
        }
      });
      refused = refused && w.tblMain.State() == data::TDataSetState::dsInsert;
      // Drops the pending record, so the next iteration appends from browse state and nothing is
      // left to post once the lock is gone.
      w.tblMain.Cancel();
    }
    // The lock has to be released before Restore below, which changes the same tables.
    holder.Text("ROLLBACK");
    samples.Report(state);
    Require(state, refused, "a post under the lock did not fail as busy with its record pending");
  }
  f.Restore();
}

// SQLite's own floor for the same: two prepared keyset statements, nothing around them.
class Statement {
 public:
  // If preparing fails, SQLite sets the handle to null, so the exception leaves no statement
  // behind although the destructor does not run for a half-built object.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void SqliteMasterMove(benchmark::State& state, const Fixture& f) {
  sqlite3* db = nullptr;
  const std::string mainFile = (f.folder / "Main.db").string();
  const std::string childFile = (f.folder / "Child.db").string();
  sqlite3_open_v2(mainFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3* childDb = nullptr;
  sqlite3_open_v2(childFile.c_str(), &childDb, SQLITE_OPEN_READONLY, nullptr);
  {
    // The statements live in an inner block so that they are finalized before sqlite3_close, which
    // refuses to close a connection that still has statements. Searching for names above the last
    // one makes each move an index seek if M_Name is indexed, with no rows counted off.
    Statement next(db, "SELECT rowid, \"M_Name\" FROM \"Main\" WHERE \"M_Name\" > ?1 ORDER BY \"M_Name\" LIMIT 1");
    // NOCASE stands in both the condition and the order, so an index with that collation can serve
    // the two; rowid puts lines of equal name in a fixed order.
    Statement lines(childDb,
                    "SELECT rowid, \"C_Name\", \"C_Info\" FROM \"Child\" WHERE \"C_Name\" = ?1 COLLATE NOCASE "
                    "ORDER BY \"C_Name\" COLLATE NOCASE, rowid LIMIT 20");
    std::string name = f.firstMaster;
    Samples samples;
    int moves = 0;
    for (auto _ : state) {
      if (moves++ % 2000 == 1999) name = f.firstMaster;
      TimeOnce(state, samples, [&] {
        // SQLITE_TRANSIENT makes SQLite copy the text. This is needed because name is overwritten
        // below while the statement still has it bound.
        sqlite3_bind_text(next.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(next.get()) == SQLITE_ROW)
          name = reinterpret_cast<const char*>(sqlite3_column_text(next.get(), 1));
        else
          name = f.firstMaster;
        // Comes after name has copied the column, whose pointer is no longer valid once the
        // statement is reset. The reset is also required before the next bind, which fails on a
        // statement still in progress.
        sqlite3_reset(next.get());
        sqlite3_bind_text(lines.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        std::size_t bytes = 0;
        // Column 0 is the rowid, which sqlite3_column_bytes converts to text before measuring it:
        // a rowid of 1234 adds 4 bytes.
        while (sqlite3_step(lines.get()) == SQLITE_ROW)
          for (int c = 0; c < 3; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(lines.get(), c));
        sqlite3_reset(lines.get());
        benchmark::DoNotOptimize(bytes);
      });
    }
    samples.Report(state);
  }
  sqlite3_close(db);
  sqlite3_close(childDb);
}

// The lambdas fix the detail flag, since a registered function takes only the state and the
// fixture. Benchmarks with long setup, a long pass or writes are given a count through Times;
// PostUnderLock has the smallest because each of its iterations waits on a lock.
void Register() {
  RegisterForSizes("data/Open", Open);
  RegisterForSizes("data/MasterMove", MasterMove);
  RegisterForSizes("data/MasterPageDown", MasterPageDown);
  RegisterForSizes("data/MasterLast", [](benchmark::State& s, const Fixture& f) { Last(s, f, false); });
  RegisterForSizes("data/DetailLast", [](benchmark::State& s, const Fixture& f) { Last(s, f, true); });
  RegisterForSizes("data/BigMasterMove", BigMasterMove, Times(20));
  RegisterForSizes("data/BigMasterPageThrough", BigMasterPageThrough, Times(5));
  RegisterForSizes("data/AppendMaster", [](benchmark::State& s, const Fixture& f) { Append(s, f, false); }, Times(200));
  RegisterForSizes("data/AppendDetail", [](benchmark::State& s, const Fixture& f) { Append(s, f, true); }, Times(200));
  RegisterForSizes("engine/InsertMaster", [](benchmark::State& s, const Fixture& f) { EngineInsert(s, f, false); },
                   Times(200));
  RegisterForSizes("engine/InsertDetail", [](benchmark::State& s, const Fixture& f) { EngineInsert(s, f, true); },
                   Times(200));
  RegisterForSizes("engine/MasterMove", EngineMasterMove);
  RegisterForSizes("engine/Open", EngineOpen);
  RegisterForSizes("sqlite/MasterMove", SqliteMasterMove);
  RegisterForSizes("data/ChangeCheckUnchanged", ChangeCheckUnchanged);
  RegisterForSizes("data/PostUnderLock", PostUnderLock, Times(2));
}

}  // namespace

}  // namespace bench

// Registration has to come first, because RunRegistered is handed only the command line.
int main(int argc, char** argv) {
  bench::Register();
  return bench::RunRegistered(argc, argv);
}
