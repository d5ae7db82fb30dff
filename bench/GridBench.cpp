// The user's actions on our stack through the program's own window (TForm1 with its two
// grids, created as the program creates it) under the offscreen platform, with real key
// and mouse events (see Input.h for when an action counts as done). The names match the
// Qt way's benchmarks, which run in the same process, so the report can put them side by
// side (with --benchmark_enable_random_interleaving both share the machine's load).
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "bench/CommitProbe.h"
#include "bench/Input.h"
#include "bench/NavigationBench.h"
#include "bench/OtherWritersBench.h"
#include "bench/OurWindow.h"
#include "bench/QtWayBenchmarks.h"
#include "bench/Registration.h"
#include "bench/Samples.h"
#include "data/Field.h"
#include "forms/Application.h"
#include "ui/Unit1.h"

namespace bench {

namespace {

std::string MasterName(TForm1& f) { return f.tblMain->FieldByName("M_Name")->AsString(); }

// Setup only: the data set on the record before the master with the most details,
// reached by a seek (a walk there is O(n) until the key sample is ready).
void ToBeforeBigMaster(TForm1& f, const Fixture& fixture) {
  f.tblMain->FindNearest(fixture.bigMaster);
  f.tblMain->MoveBy(-1);
  QApplication::processEvents();
}

// The form created (its description, components, FormCreate's wiring), then shown.
void Open(benchmark::State& state, const Fixture&) {
  TimeCreateAndShow(state, [] { return std::make_unique<OurWindow>(false); });
}

// One record down in the master grid: the detail re-ranged, both grids repainted.
void MasterMove(benchmark::State& state, const Fixture& fixture) {
  OurWindow w;
  Samples samples;
  const int limit = static_cast<int>(std::min<std::int64_t>(fixture.masterRows, 2000)) - 1;
  int row = 0;
  for (auto _ : state) {
    if (row >= limit) {
      state.PauseTiming();
      PressKey(*w->dbGrdMain, Qt::Key_Home, Qt::ControlModifier);
      row = 0;
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(*w->dbGrdMain, Qt::Key_Down); });
    ++row;
  }
  samples.Report(state);
  // The detail must follow: its first line belongs to the current master (or it is empty).
  const std::string master = MasterName(w.form());
  const QString shown = w->dbGrdChild->CellText(0, 0);
  Require(state, w->tblChild->IsEmpty() || shown.compare(QString::fromStdString(master), Qt::CaseInsensitive) == 0,
          "the detail grid does not show the current master's lines");
}

void PageDown(benchmark::State& state, TForm1& f, forms::TDBGrid& grid, data::TTable& table) {
  Samples samples;
  for (auto _ : state) {
    if (table.Eof()) {
      state.PauseTiming();
      PressKey(grid, Qt::Key_Home, Qt::ControlModifier);
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(grid, Qt::Key_PageDown); });
  }
  samples.Report(state);
  state.counters["rows_per_page"] = grid.VisibleRowCount();
  (void)f;
}

void MasterPageDown(benchmark::State& state, const Fixture&) {
  OurWindow w;
  PageDown(state, w.form(), *w->dbGrdMain, *w->tblMain);
}

void DetailPageDown(benchmark::State& state, const Fixture&) {
  OurWindow w;
  PageDown(state, w.form(), *w->dbGrdChild, *w->tblChild);
}

// Ctrl+End must land on the last record (of the master, or of the big master's lines).
void RequireLast(benchmark::State& state, TForm1& f, const Fixture& fixture, bool detail) {
  Require(state, (detail ? f.tblChild : f.tblMain)->Eof(), "Ctrl+End did not reach the last record");
  if (!detail) Require(state, MasterName(f) == fixture.lastMaster, "Ctrl+End is not on the last master");
}

// The window for the Ctrl+End benchmarks (detail: on the master with 10,000 lines).
std::unique_ptr<OurWindow> CtrlEndWindow(const Fixture& fixture, bool detail) {
  auto w = std::make_unique<OurWindow>();
  if (detail) ToBeforeBigMaster(w->form(), fixture), PressKey(*(*w)->dbGrdMain, Qt::Key_Down);
  return w;
}

// Ctrl+End to the true last record again and again in one window (Ctrl+Home before
// each, untimed).
void LastRepeated(benchmark::State& state, const Fixture& fixture, bool detail) {
  std::unique_ptr<OurWindow> w = CtrlEndWindow(fixture, detail);
  TForm1& f = w->form();
  forms::TDBGrid& grid = detail ? *f.dbGrdChild : *f.dbGrdMain;
  Samples samples;
  std::uint64_t fetched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PressKey(grid, Qt::Key_Home, Qt::ControlModifier);
    const std::uint64_t before = f.tblMain->FetchedRecords() + f.tblChild->FetchedRecords();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(grid, Qt::Key_End, Qt::ControlModifier); });
    fetched += f.tblMain->FetchedRecords() + f.tblChild->FetchedRecords() - before;
  }
  samples.Report(state);
  // Records both tables read for one Ctrl+End (the detail follows a new last master).
  state.counters["fetched"] = static_cast<double>(fetched) / static_cast<double>(samples.Count());
  RequireLast(state, f, fixture, detail);
}

// Ctrl+End to the true last record in a freshly opened window each time.
void LastFresh(benchmark::State& state, const Fixture& fixture, bool detail) {
  Samples samples;
  bool all = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<OurWindow> w = CtrlEndWindow(fixture, detail);
    forms::TDBGrid& grid = detail ? *(*w)->dbGrdChild : *(*w)->dbGrdMain;
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(grid, Qt::Key_End, Qt::ControlModifier); });
    state.PauseTiming();
    all = all && (detail ? (*w)->tblChild : (*w)->tblMain)->Eof() &&
          (detail || MasterName(w->form()) == fixture.lastMaster);
    w.reset();
    state.ResumeTiming();
  }
  samples.Report(state);
  Require(state, all, "Ctrl+End did not reach the last record");
}

// Down onto the master with 10,000 lines, from the record before it.
void BigMasterMove(benchmark::State& state, const Fixture& fixture) {
  OurWindow w;
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    ToBeforeBigMaster(w.form(), fixture);
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(*w->dbGrdMain, Qt::Key_Down); });
  }
  samples.Report(state);
  Require(state, MasterName(w.form()) == fixture.bigMaster, "not on the master with most details");
}

// Page Down through all 10,000 lines of the big master's detail, top to bottom.
void BigMasterPageThrough(benchmark::State& state, const Fixture& fixture) {
  OurWindow w;
  ToBeforeBigMaster(w.form(), fixture);
  PressKey(*w->dbGrdMain, Qt::Key_Down);
  forms::TDBGrid& grid = *w->dbGrdChild;
  Samples pages;
  double pageCount = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PressKey(grid, Qt::Key_Home, Qt::ControlModifier);
    state.ResumeTiming();
    const auto start = Samples::Clock::now();
    pageCount = 0;
    while (!w->tblChild->Eof() && pageCount <= static_cast<double>(fixture.bigMasterRows)) {
      const auto pageStart = Samples::Clock::now();
      PressKey(grid, Qt::Key_PageDown);
      pages.Add(Samples::Clock::now() - pageStart);
      ++pageCount;
    }
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
  }
  pages.Report(state);
  state.counters["pages"] = pageCount;
  state.counters["rows_per_page"] = grid.VisibleRowCount();
  Require(state, w->tblChild->Eof(), "Page Down never reached the last line");
}

int appended = 0;

// A click on an add button: the program's handler appends, takes the edit's text and posts.
// Between clicks, the commit alone (CommitProbe), under the same disk load.
void Append(benchmark::State& state, const Fixture& fixture, bool detail) {
  fixture.Restore();
  {
    OurWindow w;
    forms::TEdit& edit = detail ? *w->edtC_Info : *w->edtM_Name;
    forms::TButton& button = detail ? *w->btnAddC_Info : *w->btnAddM_Name;
    CommitProbe probe(detail);
    Samples samples;
    for (auto _ : state) {
      state.PauseTiming();
      edit.SetText((detail ? "Line added by the benchmark " : "Zz ours ") + std::to_string(++appended));
      probe.Commit("Zz commit " + std::to_string(appended));
      state.ResumeTiming();
      TimeOnce(state, samples, [&] { ClickWidget(button); });
    }
    samples.Report(state);
    probe.Report(state);
    data::TTable& table = detail ? *w->tblChild : *w->tblMain;
    Require(state, table.State() == data::TDataSetState::dsBrowse, "the click did not post the record");
    const std::string text = detail ? w->edtC_Info->Text() : w->edtM_Name->Text();
    Require(state, table.FieldByName(detail ? "C_Info" : "M_Name")->AsString() == text,
            "the posted record is not the current one");
  }
  fixture.Restore();
}

void Register() {
  RegisterForSizes("ours/Open", Open);
  RegisterForSizes("ours/MasterMove", MasterMove);
  RegisterForSizes("ours/MasterPageDown", MasterPageDown);
  RegisterForSizes("ours/DetailPageDown", DetailPageDown);
  RegisterForSizes("ours/MasterLastRepeated", [](benchmark::State& s, const Fixture& f) { LastRepeated(s, f, false); });
  RegisterForSizes("ours/DetailLastRepeated", [](benchmark::State& s, const Fixture& f) { LastRepeated(s, f, true); });
  RegisterForSizes("ours/MasterLastFresh", [](benchmark::State& s, const Fixture& f) { LastFresh(s, f, false); }, Times(20));
  RegisterForSizes("ours/DetailLastFresh", [](benchmark::State& s, const Fixture& f) { LastFresh(s, f, true); }, Times(20));
  RegisterForSizes("ours/BigMasterMove", BigMasterMove, Times(50));
  RegisterForSizes("ours/BigMasterPageThrough", BigMasterPageThrough, Times(1));
  RegisterForSizes("ours/AppendMaster", [](benchmark::State& s, const Fixture& f) { Append(s, f, false); }, Times(200));
  RegisterForSizes("ours/AppendDetail", [](benchmark::State& s, const Fixture& f) { Append(s, f, true); }, Times(200));
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  forms::TApplication application(argc, argv);
  bench::Register();
  bench::RegisterNavigation();
  bench::RegisterOtherWriters();
  bench::RegisterQtWay();
  return bench::RunRegistered(argc, argv);
}
