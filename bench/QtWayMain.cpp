// duogrid-bench-qt: the usual Qt way alone; it needs nothing of ours but the tables.
#include <QApplication>
#include <cstdlib>

#include "bench/QtWayBenchmarks.h"
#include "bench/Registration.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  bench::RegisterQtWay();
  return bench::RunRegistered(argc, argv);
}
