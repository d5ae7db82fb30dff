#include "bench/NavigationBench.h"

#include <sqlite3.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

#include "bench/Input.h"
#include "bench/OurWindow.h"
#include "bench/Registration.h"
#include "bench/Samples.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "forms/DBGrid.h"
#include "ui/Unit1.h"

namespace bench {

namespace {

// The key sample is read in the background after the tables open: the first paint
// never waits for it, but the thumb needs it (setup only).
void WaitForPlaces(forms::TDBGrid& grid, benchmark::State& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  auto shown = [&] {
    const auto place = grid.PlaceEstimate();
    return place && grid.verticalScrollBar()->maximum() + 1 == place->count;
  };
  while (!shown() && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);  // the grid's tick shows it
  Require(state, shown(), "no key sample");
}

QPoint ThumbCenter(QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.pageStep = bar.pageStep();
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar).center();
}

// Press on the thumb, drag it to `fraction` of the bar, release: the master goes there
// and the detail follows. The press (at the top) and the way back are untimed.
void Thumb(benchmark::State& state, const Fixture& fixture, double fraction) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  QScrollBar& bar = *grid.verticalScrollBar();
  WaitForPlaces(grid, state);
  Samples samples;
  double error = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PressKey(grid, Qt::Key_Home, Qt::ControlModifier);
    const QPoint from = ThumbCenter(bar);
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    const QPoint to(from.x(), static_cast<int>(fraction * (bar.height() - 1)));
    state.ResumeTiming();
    TimeOnce(state, samples, [&] {
      QTest::mouseMove(&bar, to);
      QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
      QApplication::processEvents();
    });
    const auto place = grid.PlaceEstimate();
    error = place ? std::abs(static_cast<double>(place->rank) / static_cast<double>(place->count) - fraction) : 1;
  }
  samples.Report(state);
  state.counters["place_error_pct"] = 100 * error;  // against the drag's fraction: pixels make part of it
  Require(state, error < 0.05, "the thumb did not go to its place");
  (void)fixture;
}

// One character typed into the find box (alternately two texts), the master moving there.
void Find(benchmark::State& state, const Fixture&) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  PressKey(grid, Qt::Key_F, Qt::ControlModifier);
  QLineEdit& box = *grid.FindBox();
  Samples samples;
  const std::string keys = "MNOPQRSTUV";
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box.clear();
    state.ResumeTiming();
    const char c = keys[i++ % keys.size()];
    TimeOnce(state, samples, [&] {
      QTest::keyClick(&box, c);
      QApplication::processEvents();
    });
  }
  samples.Report(state);
  Require(state, box.isVisible(), "the find box closed");
}

// A character typed in an open cell editor of the master. Every 20 characters Esc (in
// the editor: the field keeps its value) and F2 again, so every round types into the
// same text.
void TypeChar(benchmark::State& state, const Fixture&) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  const QString name = QString::fromStdString(w->tblMain->FieldByName("M_Name")->AsString());
  QLineEdit& editor = *grid.InplaceEditor();
  PressKey(grid, Qt::Key_F2);
  bool same = editor.hasFocus() && editor.text() == name;
  Samples samples;
  int typed = 0;
  for (auto _ : state) {
    if (++typed % 20 == 0) {
      state.PauseTiming();
      PressKey(editor, Qt::Key_Escape);
      PressKey(grid, Qt::Key_F2);
      same = same && editor.hasFocus() && editor.text() == name;
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] {
      QTest::keyClick(grid.window()->windowHandle(), 'q');
      QApplication::processEvents();
    });
  }
  samples.Report(state);
  state.counters["text_chars"] = static_cast<double>(name.size());
  Require(state, same, "a round did not start from the cell's own text");
  Require(state, editor.text().startsWith(name + "q"), "the editor does not hold the kept text and the typing");
  PressKey(editor, Qt::Key_Escape);
  PressKey(grid, Qt::Key_Escape);
  Require(state, w->tblMain->State() == data::TDataSetState::dsBrowse, "Esc did not undo the typing");
  Require(state, w->tblMain->FieldByName("M_Name")->AsString() == name.toStdString(), "the typing reached the field");
}

// One notch of the wheel over the master's cells (down, and back up at the end).
void WheelNotch(benchmark::State& state, const Fixture&) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  Samples samples;
  int turned = 0;
  for (auto _ : state) {
    const int delta = (turned++ / 500) % 2 == 0 ? -120 : 120;
    TimeOnce(state, samples, [&] { TurnWheel(*grid.viewport(), delta); });
  }
  samples.Report(state);
}

// A master move half way down the table, cold there: the place is reached by a jump.
void MasterMoveMiddle(benchmark::State& state, const Fixture& fixture) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  WaitForPlaces(grid, state);
  Samples samples;
  std::int64_t at = fixture.masterRows / 2;
  for (auto _ : state) {
    state.PauseTiming();
    w->tblMain->MoveToRank(at);
    at += 4099;  // somewhere not read yet
    if (at >= fixture.masterRows - 10) at = fixture.masterRows / 3;
    QApplication::processEvents();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(grid, Qt::Key_Down); });
  }
  samples.Report(state);
}

// One record down, from a third of the way into the table on (reached by a jump), always
// onto masters not shown before: every 2,000 moves it jumps 50,000 further on (untimed).
void MasterMoveAway(benchmark::State& state, const Fixture& fixture) {
  OurWindow w;
  forms::TDBGrid& grid = *w->dbGrdMain;
  WaitForPlaces(grid, state);
  std::int64_t at = fixture.masterRows / 3;
  w->tblMain->MoveToRank(at);
  QApplication::processEvents();
  Samples samples;
  int moved = 0;
  for (auto _ : state) {
    if (++moved % 2000 == 0) {
      state.PauseTiming();
      at = std::min(at + 52000, fixture.masterRows - 3000);
      w->tblMain->MoveToRank(at);
      QApplication::processEvents();
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(grid, Qt::Key_Down); });
  }
  samples.Report(state);
  const QString shown = w->dbGrdChild->CellText(0, 0);
  Require(state, w->tblChild->IsEmpty() || shown.compare(QString::fromStdString(w->tblMain->FieldByName("M_Name")->AsString()), Qt::CaseInsensitive) == 0,
          "the detail grid does not show the current master's lines");
}

// The window made one row taller and back: both grids lay out and repaint.
void Resize(benchmark::State& state, const Fixture&) {
  OurWindow w;
  QWidget& window = *w->dbGrdMain->window();
  Samples samples;
  int step = 0;
  for (auto _ : state) {
    const QSize size = window.size() + QSize(0, (step++ % 2 == 0) ? 17 : -17);
    TimeOnce(state, samples, [&] {
      window.resize(size);
      QApplication::processEvents();
    });
  }
  samples.Report(state);
}

// A table of its own: 100 short rows and, in the middle, a 1 MB text, written with plain
// SQLite as another tool would write it; false when it could not be made.
bool MakeLongTextTable(const std::string& file) {
  sqlite3* db = nullptr;
  bool made = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
  made = made && sqlite3_exec(db,
                              "CREATE TABLE Long(Name TEXT, Info VARCHAR(20));"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                              " INSERT INTO Long SELECT CASE WHEN i = 50 THEN replace(hex(zeroblob(524288)), '00', 'xy')"
                              " ELSE 'r' || i END, 'i' || i FROM n;",
                              nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return made;
}

// A grid over that table. Each action on the long row: onto it, F2, a typed character,
// Esc, off it.
void LongText(benchmark::State& state, const Fixture&) {
  QTemporaryDir dir;
  if (!MakeLongTextTable(dir.path().toStdString() + "/Long.db")) {
    Require(state, false, "cannot make the table with the long text");
    return;
  }
  data::TTable table;
  table.SetName("tblLong");
  table.SetDatabaseName(dir.path().toStdString());
  table.SetTableName("Long.db");
  data::TDataSource source;
  source.SetDataSet(&table);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new forms::TDBGrid(&window);
  layout->addWidget(grid);
  window.resize(600, 400);
  table.Open();
  grid->SetDataSource(&source);
  ShowActive(window);
  grid->setFocus();
  table.MoveBy(48);  // the row above the long one
  QApplication::processEvents();
  Samples onto, f2, typed, escape, off;
  auto timed = [](Samples& samples, auto&& action) {
    const auto start = Samples::Clock::now();
    action();
    samples.Add(Samples::Clock::now() - start);
  };
  for (auto _ : state) {
    TimeOnce(state, onto, [&] { PressKey(*grid, Qt::Key_Down); });
    timed(f2, [&] { PressKey(*grid, Qt::Key_F2); });
    timed(typed, [&] { PressKey(*grid, Qt::Key_Z); });
    timed(escape, [&] {
      PressKey(*grid, Qt::Key_Escape);
      PressKey(*grid, Qt::Key_Escape);
    });
    timed(off, [&] { PressKey(*grid, Qt::Key_Up); });
  }
  onto.Report(state);
  state.counters["f2_us"] = f2.Quantile(0.5);
  state.counters["type_us"] = typed.Quantile(0.5);
  state.counters["esc_us"] = escape.Quantile(0.5);
  state.counters["off_us"] = off.Quantile(0.5);
  Require(state, table.FieldByName("Name")->AsString().size() < 10, "not back on a short row");
  table.MoveBy(1);
  Require(state, table.FieldByName("Name")->AsString().size() == 1 << 20, "the long value changed");
}

}  // namespace

void RegisterNavigation() {
  RegisterForSizes("ours/ThumbToMiddle", [](benchmark::State& s, const Fixture& f) { Thumb(s, f, 0.5); }, Times(30));
  RegisterForSizes("ours/ThumbToEnd", [](benchmark::State& s, const Fixture& f) { Thumb(s, f, 1.0); }, Times(30));
  RegisterForSizes("ours/FindKeystroke", Find, Times(200));
  RegisterForSizes("ours/TypeChar", TypeChar, Times(400));
  RegisterForSizes("ours/WheelNotch", WheelNotch, Times(1000));
  RegisterForSizes("ours/MasterMoveMiddle", MasterMoveMiddle, Times(200));
  RegisterForSizes("ours/MasterMoveAway", MasterMoveAway);
  RegisterForSizes("ours/Resize", Resize, Times(100));
  if (BenchServer().empty()) RegisterForSizes("ours/LongTextRow", LongText, Times(20));  // a SQLite table of its own
}

}  // namespace bench
