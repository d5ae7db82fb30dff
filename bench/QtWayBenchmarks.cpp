// The user's actions done the usual Qt way (QSqlTableModel over QTableView), on the same
// tables and in the same window geometry as ours, with real key events under the
// offscreen platform (see Input.h for when an action counts as done).
#include <QApplication>
#include <QLineEdit>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include "bench/Input.h"
#include "bench/ProcessMemory.h"
#include "bench/QtWay.h"
#include "bench/QtWayBenchmarks.h"
#include "bench/Registration.h"
#include "bench/Samples.h"

namespace bench {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The models, views and connections made, then the window shown.
void Open(benchmark::State& state, const Fixture& fixture) {
  TimeCreateAndShow(state, [&] { return std::make_unique<QtWay>(fixture, QtWay::Filter::NoCase); });
}

// One record down in the master: the detail is filtered and selected again, both views repaint.
void MasterMove(benchmark::State& state, const Fixture& fixture, QtWay::Filter filter) {
  QtWay window(fixture, filter);
  window.Show();
  window.masterView().setFocus();
  Samples samples;
  const int limit = static_cast<int>(std::min<std::int64_t>(fixture.masterRows, 2000)) - 1;
  for (auto _ : state) {
    if (window.masterView().currentIndex().row() >= limit) {
      state.PauseTiming();
      window.SetMasterRow(0);
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(window.masterView(), Qt::Key_Down); });
  }
  samples.Report(state);
  state.counters["filters"] = window.DetailFilterCount();
  Require(state, window.FollowError().empty(), "the detail did not follow: " + window.FollowError());
  Require(state, window.DetailFollows(), "the detail does not show the current master's lines");
}

// One record down, from a third of the way into the table on (fetched there first, as
// the view must), always onto masters not shown before: every 2,000 moves the view goes
// 50,000 further on (untimed).
void MasterMoveAway(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  int row = static_cast<int>(fixture.masterRows / 3);
  window.SetMasterRow(row);
  window.masterView().setFocus();
  Samples samples;
  int moved = 0;
  for (auto _ : state) {
    if (++moved % 2000 == 0) {
      state.PauseTiming();
      row = std::min(window.masterView().currentIndex().row() + 50000, static_cast<int>(fixture.masterRows) - 3000);
      window.SetMasterRow(row);
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(window.masterView(), Qt::Key_Down); });
  }
  samples.Report(state);
  Require(state, window.FollowError().empty() && window.DetailFollows(), "the detail did not follow");
}

// Page Down in a view, from its top to its end and over again.
void PageDown(benchmark::State& state, QtWay& window, QTableView& view, QSqlTableModel& model, int rows) {
  view.setFocus();
  Samples samples;
  for (auto _ : state) {
    if (view.currentIndex().row() >= rows - 1) {
      state.PauseTiming();
      view.setCurrentIndex(model.index(0, 0));
      QApplication::processEvents();
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] { PressKey(view, Qt::Key_PageDown); });
  }
  samples.Report(state);
  (void)window;
}

void MasterPageDown(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  PageDown(state, window, window.masterView(), window.masterModel(),
           static_cast<int>(std::min<std::int64_t>(fixture.masterRows, 5000)));
}

void DetailPageDown(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  PageDown(state, window, window.detailView(), window.detailModel(), window.detailModel().rowCount());
}

// Ctrl+End in a freshly opened master view (detail: the detail view on the master with
// 10,000 lines): where it lands, and how long it takes.
void CtrlEnd(benchmark::State& state, const Fixture& fixture, bool detail) {
  int reached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<QtWay>(fixture, QtWay::Filter::NoCase);
    if (detail) window->SetMasterRow(static_cast<int>(fixture.bigMasterRow));
    window->Show();
    QTableView& view = detail ? window->detailView() : window->masterView();
    view.setFocus();
    state.ResumeTiming();
    const auto start = Samples::Clock::now();
    PressKey(view, Qt::Key_End, Qt::ControlModifier);
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
    reached = view.currentIndex().row();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["row_reached"] = reached + 1;
  state.counters["rows"] = static_cast<double>(detail ? fixture.bigMasterRows : fixture.masterRows);
}

// What the Qt way needs to reach the true last record: fetch every row, then Ctrl+End.
void TrueLast(benchmark::State& state, const Fixture& fixture, bool detail) {
  int reached = 0;
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<QtWay>(fixture, QtWay::Filter::NoCase);
    if (detail) window->SetMasterRow(static_cast<int>(fixture.bigMasterRow));
    window->Show();
    QTableView& view = detail ? window->detailView() : window->masterView();
    QSqlTableModel& model = detail ? window->detailModel() : window->masterModel();
    view.setFocus();
    const std::int64_t before = ResidentBytes();
    state.ResumeTiming();
    const auto start = Samples::Clock::now();
    QtWay::FetchAll(model);
    PressKey(view, Qt::Key_End, Qt::ControlModifier);
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
    reached = view.currentIndex().row();
    growth = static_cast<double>(ResidentBytes() - before) / kMiB;
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["row_reached"] = reached + 1;
  state.counters["rows"] = static_cast<double>(detail ? fixture.bigMasterRows : fixture.masterRows);
  state.counters["rss_growth_MiB"] = growth;
  Require(state, reached + 1 == (detail ? fixture.bigMasterRows : fixture.masterRows), "not on the true last row");
}

// Down onto the master with 10,000 lines, from the record before it.
void BigMasterMove(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  const int before = static_cast<int>(fixture.bigMasterRow) - 1;
  window.SetMasterRow(before);
  window.masterView().setFocus();
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    window.masterView().setCurrentIndex(window.masterModel().index(before, 0));
    QApplication::processEvents();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(window.masterView(), Qt::Key_Down); });
  }
  samples.Report(state);
}

// Page Down through all 10,000 lines of the big master's detail, top to bottom.
void BigMasterPageThrough(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.SetMasterRow(static_cast<int>(fixture.bigMasterRow));
  window.Show();
  QTableView& view = window.detailView();
  view.setFocus();
  Samples pages;
  double pageCount = 0;
  for (auto _ : state) {
    state.PauseTiming();
    view.setCurrentIndex(window.detailModel().index(0, 0));
    QApplication::processEvents();
    state.ResumeTiming();
    const auto start = Samples::Clock::now();
    pageCount = 0;
    int last = -1;
    while (view.currentIndex().row() != last) {
      last = view.currentIndex().row();
      const auto pageStart = Samples::Clock::now();
      PressKey(view, Qt::Key_PageDown);
      pages.Add(Samples::Clock::now() - pageStart);
      ++pageCount;
    }
    state.SetIterationTime(std::chrono::duration<double>(Samples::Clock::now() - start).count());
  }
  pages.Report(state);
  state.counters["pages"] = pageCount;
  state.counters["row_reached"] = view.currentIndex().row() + 1;
}

int appended = 0;

// A master (detail: a line under the current master) added through the model and posted.
void Append(benchmark::State& state, const Fixture& fixture, bool detail) {
  fixture.Restore();
  {
    QtWay window(fixture, QtWay::Filter::NoCase);
    window.Show();
    Samples samples;
    for (auto _ : state) {
      const QString text = QString(detail ? "Line added by the benchmark %1" : "Zz qt %1").arg(++appended);
      TimeOnce(state, samples, [&] {
        if (detail) window.AppendDetail(text);
        else window.AppendMaster(text);
        QApplication::processEvents();
      });
    }
    samples.Report(state);
  }
  fixture.Restore();
}

}  // namespace

// A character typed in an open cell editor of the master view (F2 opened it).
void TypeChar(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  QTableView& view = window.masterView();
  view.setFocus();
  // F2 selects the whole text here; End keeps it, as our editor does, so both type into
  // the same text.
  PressKey(view, Qt::Key_F2);
  PressKey(*QApplication::focusWidget(), Qt::Key_End);
  Samples samples;
  int typed = 0;
  for (auto _ : state) {
    if (++typed % 20 == 0) {
      state.PauseTiming();
      PressKey(view, Qt::Key_Escape);
      PressKey(view, Qt::Key_F2);
      PressKey(*QApplication::focusWidget(), Qt::Key_End);
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] {
      QTest::keyClick(view.window()->windowHandle(), 'q');
      QApplication::processEvents();
    });
  }
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  const QString name = window.masterModel().record(view.currentIndex().row()).value(0).toString();
  Require(state, editor && editor->text().startsWith(name + "q"), "the editor does not hold the kept text and the typing");
  PressKey(view, Qt::Key_Escape);
  samples.Report(state);
}

// One notch of the wheel over the master view's cells.
void WheelNotch(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  QTableView& view = window.masterView();
  Samples samples;
  int turned = 0;
  for (auto _ : state) {
    const int delta = (turned++ / 500) % 2 == 0 ? -120 : 120;
    TimeOnce(state, samples, [&] { TurnWheel(*view.viewport(), delta); });
  }
  samples.Report(state);
}

// The window made one row taller and back: both views lay out and repaint.
void Resize(benchmark::State& state, const Fixture& fixture) {
  QtWay window(fixture, QtWay::Filter::NoCase);
  window.Show();
  Samples samples;
  int step = 0;
  for (auto _ : state) {
    const QSize size = window.window().size() + QSize(0, (step++ % 2 == 0) ? 17 : -17);
    TimeOnce(state, samples, [&] {
      window.window().resize(size);
      QApplication::processEvents();
    });
  }
  samples.Report(state);
}

void RegisterQtWay() {
  RegisterForSizes("qt/Resize", Resize, Times(100));
  RegisterForSizes("qt/MasterMoveAway", MasterMoveAway);
  RegisterForSizes("qt/TypeChar", TypeChar, Times(400));
  RegisterForSizes("qt/WheelNotch", WheelNotch, Times(1000));
  RegisterForSizes("qt/Open", Open);
  RegisterForSizes("qt/MasterMove", [](benchmark::State& s, const Fixture& f) {
    MasterMove(s, f, QtWay::Filter::NoCase);
  });
  // Without the index's collation SQLite cannot use the index: a full scan per move.
  RegisterForSizes("qt/MasterMoveBinaryFilter", [](benchmark::State& s, const Fixture& f) {
    MasterMove(s, f, QtWay::Filter::Binary);
  }, Times(8));
  RegisterForSizes("qt/MasterPageDown", MasterPageDown);
  RegisterForSizes("qt/DetailPageDown", DetailPageDown);
  RegisterForSizes("qt/MasterCtrlEnd", [](benchmark::State& s, const Fixture& f) { CtrlEnd(s, f, false); }, Times(20));
  RegisterForSizes("qt/MasterTrueLast", [](benchmark::State& s, const Fixture& f) { TrueLast(s, f, false); }, Times(1));
  RegisterForSizes("qt/DetailCtrlEnd", [](benchmark::State& s, const Fixture& f) { CtrlEnd(s, f, true); }, Times(20));
  RegisterForSizes("qt/DetailTrueLast", [](benchmark::State& s, const Fixture& f) { TrueLast(s, f, true); }, Times(3));
  RegisterForSizes("qt/BigMasterMove", BigMasterMove, Times(50));
  RegisterForSizes("qt/BigMasterPageThrough", BigMasterPageThrough, Times(1));
  RegisterForSizes("qt/AppendMaster", [](benchmark::State& s, const Fixture& f) { Append(s, f, false); }, Times(200));
  RegisterForSizes("qt/AppendDetail", [](benchmark::State& s, const Fixture& f) { Append(s, f, true); }, Times(200));
}

}  // namespace bench

