// QtWay: the same window done the usual Qt way, for comparison: two QSqlTableModels
// over two QTableViews on the same two table files, one connection each. The detail
// follows the master's current row by re-filtering (C_Name = the master's M_Name,
// with or without the index's NOCASE collation), which selects again. Appends go through
// insertRow, setData and submitAll (manual submit).
#pragma once
#include <QString>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <string>

#include "bench/Fixture.h"

class QSqlTableModel;

namespace bench {

class QtWay {
 public:
  enum class Filter { NoCase, Binary };

  QtWay(const Fixture& fixture, Filter filter);
  ~QtWay();
  QtWay(const QtWay&) = delete;
  QtWay& operator=(const QtWay&) = delete;

  QWidget& window() { return *window_; }
  QTableView& masterView() { return *masterView_; }
  QTableView& detailView() { return *detailView_; }
  QSqlTableModel& masterModel() { return *masterModel_; }
  QSqlTableModel& detailModel() { return *detailModel_; }

  void Show();  // shows the window, active, and lets it paint
  // Makes row the master's current row, fetching rows as far as it (setup, not a user action).
  void SetMasterRow(int row);
  // Fetches every row of the model (what the view needs to reach the true last row).
  static void FetchAll(QSqlTableModel& model);
  int DetailFilterCount() const { return filters_; }
  // Whether the detail shows the current master's lines (or none).
  bool DetailFollows() const;
  // What went wrong following the master, if anything: it is caught where Qt calls us,
  // so that no exception unwinds through Qt's frames.
  const std::string& FollowError() const { return followError_; }

  // The two append handlers: a new row at the end, its values, submitAll.
  void AppendMaster(const QString& name);
  void AppendDetail(const QString& info);

 private:
  void FollowMaster(int row);
  QString connectionPrefix_;
  Filter filter_;
  std::unique_ptr<QWidget> window_;
  QTableView* masterView_ = nullptr;
  QTableView* detailView_ = nullptr;
  QSqlTableModel* masterModel_ = nullptr;
  QSqlTableModel* detailModel_ = nullptr;
  int filters_ = 0;
  std::string followError_;
};

}  // namespace bench
