// duogrid-bench-start-qt FOLDER [tuned]: the Qt way's window (QtWay.h, plain or tuned)
// on FOLDER's Main.db and Child.db, shown by a plain QApplication, ending once both views
// have painted (FirstPaint.h). Links Qt Widgets and Sql and nothing of ours.
#include <QApplication>
#include <unistd.h>

#include <string>

#include "bench/FirstPaint.h"
#include "bench/QtWay.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "tuned")) return 2;
  const auto way = argc == 3 ? bench::QtWay::Way::Tuned : bench::QtWay::Way::Plain;
  alarm(60);  // a start that never paints ends here, not in the parent's wait
  QApplication application(argc, argv);
  bench::Fixture tables;
  tables.folder = argv[1];
  bench::QtWay window(tables, way);
  bench::FirstPaint watch({window.masterView().viewport(), window.detailView().viewport()});
  window.window().show();
  return QApplication::exec();
}
