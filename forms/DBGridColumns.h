// TDBGridColumns: the grid's columns as a model with no rows, one column per field in
// field order titled with the field name. It exists for the title row (a QHeaderView),
// which resizes and moves columns; the grid draws the cells itself from its data link.
#pragma once
#include <QAbstractTableModel>
#include <QStringList>

namespace forms {

class TDBGridColumns : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDBGridColumns(QObject* parent = nullptr);

  void SetTitles(const QStringList& titles);  // resets the model: every column anew
  const QStringList& Titles() const { return titles_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QStringList titles_;
};

}  // namespace forms
