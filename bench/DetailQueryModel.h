// DetailQueryModel: the tuned Qt way's detail, the lines of one master. One prepared,
// bound, forward-only query reads them, kBatch rows at a time as the view asks
// (fetchMore); a new master binds its name and runs the same statement again, and the
// rows are updated in place (dataChanged for the rows both masters show, rows inserted
// or removed for the rest) instead of a model reset, so the view keeps its current
// cell and repaints only cells. An append inserts through one prepared statement and
// adds its row without reading the lines again.
#pragma once
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <array>
#include <string>
#include <vector>

namespace bench {

class DetailQueryModel : public QAbstractTableModel {
 public:
  // table: the detail table's name as the driver wants it; its fields C_Name, C_Info.
  DetailQueryModel(const QSqlDatabase& db, const QString& table, QObject* parent);

  // Both throw std::runtime_error when a statement fails.
  void SetMaster(const QString& name);
  void Append(const QString& info);  // a line of the current master, posted at once
  QString Master() const { return master_; }
  // What failed reading later rows for the view (fetchMore, called by Qt, throws nothing).
  const std::string& ReadError() const { return readError_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  static constexpr int kBatch = 256;  // as QSqlQueryModel reads

 private:
  using Row = std::array<QString, 2>;
  std::vector<Row> Read(int count);  // the query's next rows, at most count
  void Replace(std::vector<Row> rows);

  QSqlQuery select_, insert_;
  QString master_;
  std::vector<Row> rows_;
  bool more_ = false;  // the query has rows not read yet
  std::string readError_;
};

}  // namespace bench
