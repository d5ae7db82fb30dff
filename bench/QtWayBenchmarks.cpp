// The user's actions done the Qt way (QtWay.h: plain and tuned), on the same tables and
// in the same window geometry as ours, with real key events under the offscreen platform
// (see Input.h for when an action counts as done).
#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <map>

#include "bench/CommitProbe.h"
#include "bench/Input.h"
#include "bench/ProcessMemory.h"
#include "bench/QtWay.h"
#include "bench/QtWayBenchmarks.h"
#include "bench/Registration.h"
#include "bench/Samples.h"

namespace bench {

namespace {

using Way = QtWay::Way;

constexpr double kMiB = 1024.0 * 1024.0;

// How often a model was reset (the view then forgets its rows and repaints them all).
class ResetCount {
 public:
  explicit ResetCount(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] { ++count_; });
  }
  int count() const { return count_; }

 private:
  QObject context_;
  int count_ = 0;
};

// The models, views and connections made, then the window shown.
void Open(benchmark::State& state, const Fixture& fixture, Way way) {
  TimeCreateAndShow(state, [&] { return std::make_unique<QtWay>(fixture, way); });
}

// One record down in the master: the detail follows, both views repaint. The tuned way
// must update the detail in place, never reset it.
void MasterMove(benchmark::State& state, const Fixture& fixture, Way way, QtWay::Filter filter) {
  QtWay window(fixture, way, filter);
  window.Show();
  window.masterView().setFocus();
  const ResetCount resets(window.detailModel());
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
  Require(state, way == Way::Plain || resets.count() == 0, "the tuned detail was reset, not updated in place");
}

// One record down, from a third of the way into the table on (fetched there first, as
// the view must), always onto masters not shown before: every 2,000 moves the view goes
// 50,000 further on (untimed).
void MasterMoveAway(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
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

// Page Down in a view, from its top to its end and over again. A page moves the current
// row by the rows the view shows (the tuned view: as many as ours), but for the last page
// and where the rows fetched so far end.
void PageDown(benchmark::State& state, QtWay& window, QTableView& view, int rows) {
  view.setFocus();
  QAbstractItemModel& model = *view.model();
  Samples samples;
  std::map<int, int> moves;  // rows moved -> how often
  for (auto _ : state) {
    if (view.currentIndex().row() >= rows - 1) {
      state.PauseTiming();
      view.setCurrentIndex(model.index(0, 0));
      QApplication::processEvents();
      state.ResumeTiming();
    }
    const int from = view.currentIndex().row();
    TimeOnce(state, samples, [&] { PressKey(view, Qt::Key_PageDown); });
    if (view.currentIndex().row() < rows - 1) ++moves[view.currentIndex().row() - from];
  }
  samples.Report(state);
  const auto most = std::max_element(moves.begin(), moves.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const int page = most == moves.end() ? 0 : most->first;
  state.counters["rows_per_page"] = page;
  Require(state, page > 0, "Page Down did not move");
  Require(state, window.way() == Way::Plain || page == QtWay::kTunedRows, "the tuned view does not page by five rows");
  Require(state, window.FollowError().empty() && window.DetailFollows(), "the detail did not follow");
}

void MasterPageDown(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
  window.Show();
  PageDown(state, window, window.masterView(), static_cast<int>(std::min<std::int64_t>(fixture.masterRows, 5000)));
}

void DetailPageDown(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
  window.Show();
  PageDown(state, window, window.detailView(), window.detailModel().rowCount());
}

// A window for the Ctrl+End benchmarks: shown, the view to press it in focused (the
// detail's: on the master with 10,000 lines).
std::unique_ptr<QtWay> CtrlEndWindow(const Fixture& fixture, Way way, bool detail) {
  auto window = std::make_unique<QtWay>(fixture, way);
  if (detail) window->SetMasterRow(static_cast<int>(fixture.bigMasterRow));
  window->Show();
  (detail ? window->detailView() : window->masterView()).setFocus();
  return window;
}

std::int64_t Rows(const Fixture& fixture, bool detail) { return detail ? fixture.bigMasterRows : fixture.masterRows; }

// Ctrl+End in a freshly opened view as it stands: it lands on the last row fetched so far.
void CtrlEndAsIs(benchmark::State& state, const Fixture& fixture, Way way, bool detail) {
  int reached = 0;
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = CtrlEndWindow(fixture, way, detail);
    QTableView& view = detail ? window->detailView() : window->masterView();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { PressKey(view, Qt::Key_End, Qt::ControlModifier); });
    reached = view.currentIndex().row();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  samples.Report(state);
  state.counters["row_reached"] = reached + 1;
  state.counters["rows"] = static_cast<double>(Rows(fixture, detail));
}

// What the Qt way needs to reach the true last record: fetch every row, then Ctrl+End.
void ToTrueLast(QtWay& window, bool detail) {
  QTableView& view = detail ? window.detailView() : window.masterView();
  QtWay::FetchAll(*view.model());
  PressKey(view, Qt::Key_End, Qt::ControlModifier);
}

// To the true last record in a freshly opened window each time, and the memory it took.
void LastFresh(benchmark::State& state, const Fixture& fixture, Way way, bool detail) {
  int reached = 0;
  double growth = 0;
  bool all = true;
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = CtrlEndWindow(fixture, way, detail);
    const std::int64_t before = ResidentBytes();
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { ToTrueLast(*window, detail); });
    reached = (detail ? window->detailView() : window->masterView()).currentIndex().row();
    all = all && reached + 1 == Rows(fixture, detail);
    growth = static_cast<double>(ResidentBytes() - before) / kMiB;
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  samples.Report(state);
  state.counters["row_reached"] = reached + 1;
  state.counters["rows"] = static_cast<double>(Rows(fixture, detail));
  state.counters["rss_growth_MiB"] = growth;
  Require(state, all, "not on the true last row");
}

// To the true last record again and again in one window, Ctrl+Home before each (untimed):
// the first fetches every row, the later ones find them fetched.
void LastRepeated(benchmark::State& state, const Fixture& fixture, Way way, bool detail) {
  auto window = CtrlEndWindow(fixture, way, detail);
  QTableView& view = detail ? window->detailView() : window->masterView();
  Samples samples;
  bool all = true;
  for (auto _ : state) {
    state.PauseTiming();
    PressKey(view, Qt::Key_Home, Qt::ControlModifier);
    state.ResumeTiming();
    TimeOnce(state, samples, [&] { ToTrueLast(*window, detail); });
    all = all && view.currentIndex().row() + 1 == Rows(fixture, detail);
  }
  samples.Report(state);
  Require(state, all, "not on the true last row");
  Require(state, window->FollowError().empty() && window->DetailFollows(), "the detail did not follow");
}

// Down onto the master with 10,000 lines, from the record before it.
void BigMasterMove(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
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
  Require(state, window.FollowError().empty() && window.DetailFollows(), "the detail did not follow");
}

// Page Down through all 10,000 lines of the big master's detail, top to bottom.
void BigMasterPageThrough(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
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
  Require(state, view.currentIndex().row() + 1 == fixture.bigMasterRows, "Page Down never reached the last line");
}

int appended = 0;

// A master (detail: a line under the current master) added through the model and posted;
// between appends, the commit alone (CommitProbe). The tuned way must not select again:
// its model keeps its rows and gains the new ones.
void Append(benchmark::State& state, const Fixture& fixture, Way way, bool detail) {
  fixture.Restore();
  {
    QtWay window(fixture, way);
    window.Show();
    QAbstractItemModel& model = detail ? window.detailModel() : window.masterModel();
    const ResetCount resets(model);
    const int rowsBefore = model.rowCount();
    CommitProbe probe(detail);
    Samples samples;
    for (auto _ : state) {
      state.PauseTiming();
      probe.Commit("Zz commit " + std::to_string(++appended));
      state.ResumeTiming();
      const QString text = QString(detail ? "Line added by the benchmark %1" : "Zz qt %1").arg(appended);
      TimeOnce(state, samples, [&] {
        if (detail) window.AppendDetail(text);
        else window.AppendMaster(text);
        QApplication::processEvents();
      });
    }
    samples.Report(state);
    probe.Report(state);
    const bool kept = resets.count() == 0 && model.rowCount() == rowsBefore + static_cast<int>(samples.Count());
    Require(state, way == Way::Plain || kept, "the tuned model was selected again or lost an appended row");
  }
  fixture.Restore();
}

// F2 and End in the master view: the editor, holding the cell's whole text (F2 selects
// it here; End keeps it, as our editor does). nullptr when no editor opened.
QLineEdit* OpenEditor(QTableView& view) {
  PressKey(view, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (editor == nullptr || !view.isAncestorOf(editor)) return nullptr;
  PressKey(*editor, Qt::Key_End);
  return editor;
}

// A character typed in an open cell editor of the master view. Every 20 characters Esc
// (in the editor: the model keeps its value) and the editor opened again, so every round
// types into the same text.
void TypeChar(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
  window.Show();
  QTableView& view = window.masterView();
  view.setFocus();
  const QString name = window.masterModel().record(view.currentIndex().row()).value(0).toString();
  QLineEdit* editor = OpenEditor(view);
  bool same = editor != nullptr && editor->text() == name;
  Samples samples;
  int typed = 0;
  for (auto _ : state) {
    if (++typed % 20 == 0) {
      state.PauseTiming();
      if (editor) PressKey(*editor, Qt::Key_Escape);
      editor = OpenEditor(view);
      same = same && editor != nullptr && editor->text() == name;
      state.ResumeTiming();
    }
    TimeOnce(state, samples, [&] {
      QTest::keyClick(view.window()->windowHandle(), 'q');
      QApplication::processEvents();
    });
  }
  samples.Report(state);
  state.counters["text_chars"] = static_cast<double>(name.size());
  Require(state, same, "a round did not start from the cell's own text");
  Require(state, editor && editor->text().startsWith(name + "q"), "the editor does not hold the kept text and the typing");
  if (editor) PressKey(*editor, Qt::Key_Escape);
  Require(state, !window.masterModel().isDirty() &&
                     window.masterModel().record(view.currentIndex().row()).value(0).toString() == name,
          "the typing reached the model");
}

// One notch of the wheel over the master view's cells.
void WheelNotch(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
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
void Resize(benchmark::State& state, const Fixture& fixture, Way way) {
  QtWay window(fixture, way);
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

}  // namespace

void RegisterQtWay() {
  for (const Way way : {Way::Plain, Way::Tuned}) {
    const std::string prefix = std::string(QtWay::Prefix(way)) + "/";
    auto sized = [&](const char* action, auto fn, const std::function<void(benchmark::internal::Benchmark*)>& tune = {}) {
      RegisterForSizes(prefix + action, [way, fn](benchmark::State& s, const Fixture& f) { fn(s, f, way); }, tune);
    };
    sized("Resize", Resize, Times(100));
    sized("MasterMoveAway", MasterMoveAway);
    sized("TypeChar", TypeChar, Times(400));
    sized("WheelNotch", WheelNotch, Times(1000));
    sized("Open", Open);
    sized("MasterMove", [](benchmark::State& s, const Fixture& f, Way w) { MasterMove(s, f, w, QtWay::Filter::NoCase); });
    sized("MasterPageDown", MasterPageDown);
    sized("DetailPageDown", DetailPageDown);
    sized("MasterCtrlEndAsIs", [](benchmark::State& s, const Fixture& f, Way w) { CtrlEndAsIs(s, f, w, false); }, Times(20));
    sized("DetailCtrlEndAsIs", [](benchmark::State& s, const Fixture& f, Way w) { CtrlEndAsIs(s, f, w, true); }, Times(20));
    sized("MasterLastFresh", [](benchmark::State& s, const Fixture& f, Way w) { LastFresh(s, f, w, false); }, Times(1));
    sized("MasterLastRepeated", [](benchmark::State& s, const Fixture& f, Way w) { LastRepeated(s, f, w, false); }, Times(20));
    sized("DetailLastFresh", [](benchmark::State& s, const Fixture& f, Way w) { LastFresh(s, f, w, true); }, Times(3));
    sized("DetailLastRepeated", [](benchmark::State& s, const Fixture& f, Way w) { LastRepeated(s, f, w, true); }, Times(20));
    sized("BigMasterMove", BigMasterMove, Times(50));
    sized("BigMasterPageThrough", BigMasterPageThrough, Times(1));
    sized("AppendMaster", [](benchmark::State& s, const Fixture& f, Way w) { Append(s, f, w, false); }, Times(200));
    sized("AppendDetail", [](benchmark::State& s, const Fixture& f, Way w) { Append(s, f, w, true); }, Times(200));
  }
  // Without the index's collation SQLite cannot use the index: a full scan per move.
  RegisterForSizes("qt/MasterMoveBinaryFilter", [](benchmark::State& s, const Fixture& f) {
    MasterMove(s, f, Way::Plain, QtWay::Filter::Binary);
  }, Times(8));
}

}  // namespace bench
