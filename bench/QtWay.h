// QtWay: the same window done the Qt way, for comparison, on the same two table files,
// one connection each, two QTableViews in our window's geometry and font. Two ways:
// - plain, as most Qt programs do it: two QSqlTableModels with QStyledItemDelegate; the
//   detail follows the master's current row by re-filtering (C_Name = the master's
//   M_Name, with or without the index's NOCASE collation), which selects again (a model
//   reset); appends go through insertRow, setData and submitAll (manual submit), which
//   selects the whole model again.
// - tuned, as a Qt developer tuning it would: a delegate keeping laid-out text
//   (StaticTextDelegate), our grids' row height and five visible rows, no row-number
//   column; the detail is one prepared, bound, forward-only query updated in place
//   (DetailQueryModel); the master commits row by row (OnRowChange), so an append
//   re-reads its own row only.
#pragma once
#include <QString>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <string>

#include "bench/Fixture.h"

class QAbstractItemModel;
class QSqlTableModel;

namespace bench {

class DetailQueryModel;

class QtWay {
 public:
  enum class Way { Plain, Tuned };
  enum class Filter { NoCase, Binary };  // the plain way's detail filter

  QtWay(const Fixture& fixture, Way way, Filter filter = Filter::NoCase);
  ~QtWay();
  QtWay(const QtWay&) = delete;
  QtWay& operator=(const QtWay&) = delete;

  QWidget& window() { return *window_; }
  QTableView& masterView() { return *masterView_; }
  QTableView& detailView() { return *detailView_; }
  QSqlTableModel& masterModel() { return *masterModel_; }
  QAbstractItemModel& detailModel();
  Way way() const { return way_; }
  // The name of the way in benchmark names: "qt" (plain) or "qttuned".
  static const char* Prefix(Way way) { return way == Way::Plain ? "qt" : "qttuned"; }
  // The rows the tuned views show, as many as our grids show in the same geometry.
  static constexpr int kTunedRows = 5;

  void Show();  // shows the window, active, and lets it paint
  // Makes row the master's current row, fetching rows as far as it (setup, not a user action).
  void SetMasterRow(int row);
  // Fetches every row of the model (what the view needs to reach the true last row).
  static void FetchAll(QAbstractItemModel& model);
  int DetailFilterCount() const { return filters_; }
  // Whether the detail shows the current master's lines (or none).
  bool DetailFollows() const;
  // What went wrong following the master, if anything: it is caught where Qt calls us,
  // so that no exception unwinds through Qt's frames.
  std::string FollowError() const;

  // The two append handlers: a new row at the end, its values, submitAll.
  void AppendMaster(const QString& name);
  void AppendDetail(const QString& info);

 private:
  void Tune();
  void FollowMaster(int row);
  QString connectionPrefix_;
  Way way_;
  Filter filter_;
  std::unique_ptr<QWidget> window_;
  QTableView* masterView_ = nullptr;
  QTableView* detailView_ = nullptr;
  QSqlTableModel* masterModel_ = nullptr;
  QSqlTableModel* detailTable_ = nullptr;     // plain
  DetailQueryModel* detailQuery_ = nullptr;   // tuned
  int filters_ = 0;
  std::string followError_;
};

}  // namespace bench
