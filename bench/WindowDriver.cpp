// duogrid-bench-window: one whole process with one window on a fixture's tables, for
// measuring its peak memory from outside. Prints "peak_bytes=N" (VmHWM) at the end.
//   duogrid-bench-window ours|qt|qttuned shown|last MASTERS
// shown: the window opened and painted. last: then Ctrl+End in the master grid, the
// master with the most details made current, Ctrl+End in the detail grid (the Qt way
// fetches every row first, which is what it needs to reach the true last row).
// DUOGRID_BENCH_SCREENSHOT=file.png saves the window as shown at the end, to check
// that both ways show the same.
#include <QApplication>
#include <QPixmap>
#include <QSqlTableModel>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "bench/Fixture.h"
#include "bench/Input.h"
#include "bench/OurWindow.h"
#include "bench/ProcessMemory.h"
#include "bench/QtWay.h"
#include "data/DataSet.h"
#include "forms/Application.h"
#include "ui/Unit1.h"

namespace {

void Screenshot(QWidget& window) {
  if (const char* file = std::getenv("DUOGRID_BENCH_SCREENSHOT"); file && *file) window.grab().save(file);
}

void RunOurs(const bench::Fixture& fixture, bool last) {
  bench::OurWindow w;
  if (!last) return Screenshot(w.form());
  bench::PressKey(*w->dbGrdMain, Qt::Key_End, Qt::ControlModifier);
  if (fixture.bigMasterRow > 0) {
    w->tblMain->FindNearest(fixture.bigMaster);
    QApplication::processEvents();
  }
  bench::PressKey(*w->dbGrdChild, Qt::Key_End, Qt::ControlModifier);
  Screenshot(w.form());
}

void RunQtWay(const bench::Fixture& fixture, bench::QtWay::Way way, bool last) {
  bench::QtWay w(fixture, way);
  w.Show();
  if (!last) return Screenshot(w.window());
  bench::QtWay::FetchAll(w.masterModel());
  bench::PressKey(w.masterView(), Qt::Key_End, Qt::ControlModifier);
  if (fixture.bigMasterRow > 0) w.SetMasterRow(static_cast<int>(fixture.bigMasterRow));
  bench::QtWay::FetchAll(w.detailModel());
  bench::PressKey(w.detailView(), Qt::Key_End, Qt::ControlModifier);
  Screenshot(w.window());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string stack = argc == 4 ? argv[1] : "";
  if (argc != 4 || (stack != "ours" && stack != "qt" && stack != "qttuned") ||
      (std::strcmp(argv[2], "shown") != 0 && std::strcmp(argv[2], "last") != 0)) {
    std::cerr << "usage: duogrid-bench-window ours|qt|qttuned shown|last MASTERS\n";
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool ours = stack == "ours";
  const bool last = std::strcmp(argv[2], "last") == 0;
  const std::uint64_t masters = std::stoull(argv[3]);
  try {
    const bench::Fixture& fixture = bench::Fixture::Get(masters == 0 ? bench::EmptySize() : bench::SizeFor(masters));
    fixture.UseConfig();
    int qtArgc = 1;
    if (ours) {
      forms::TApplication application(qtArgc, argv);
      RunOurs(fixture, last);
    } else {
      QApplication application(qtArgc, argv);
      RunQtWay(fixture, stack == "qt" ? bench::QtWay::Way::Plain : bench::QtWay::Way::Tuned, last);
    }
  } catch (const std::exception& e) {
    std::cerr << "duogrid-bench-window: " << e.what() << '\n';
    return 1;
  }
  std::cout << "peak_bytes=" << bench::PeakResidentBytes() << '\n';
  return 0;
}
