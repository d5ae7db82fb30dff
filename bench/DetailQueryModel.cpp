/*
 * Feeds a table view from an SQL query that stays open between batches. SetMaster runs the query
 * for a name and merges its first batch into the rows already shown, and the view then pulls the
 * rest through canFetchMore and fetchMore. The flag more_ links these paths: Read clears it at the
 * end of the result or on an error, and Append uses it to choose between adding a row and running
 * the query again.
 */
#include "bench/DetailQueryModel.h"

#include <QSqlDriver>
#include <QSqlError>
#include <stdexcept>

namespace bench {

namespace {

void Check(bool ok, const QSqlQuery& query, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + query.lastError().text().toStdString());
}

}  // namespace

DetailQueryModel::DetailQueryModel(const QSqlDatabase& db, const QString& table, QObject* parent)
    : QAbstractTableModel(parent), select_(db), insert_(db) {
  const QSqlDriver* driver = db.driver();
  const QString name = driver->escapeIdentifier("C_Name", QSqlDriver::FieldName);
  const QString info = driver->escapeIdentifier("C_Info", QSqlDriver::FieldName);
  // Has to be set before the query runs; Read only ever steps forward, so Qt need not keep rows
  // already passed.
  select_.setForwardOnly(true);
  // The index's collation, so that the lines come by the index (on a server: its nocase).
  Check(select_.prepare(QString("SELECT %1, %2 FROM %3 WHERE %1 = ? COLLATE NOCASE").arg(name, info, table)), select_,
        "prepare the lines");
  Check(insert_.prepare(QString("INSERT INTO %3 (%1, %2) VALUES (?, ?)").arg(name, info, table)), insert_,
        "prepare the insert");
}

void DetailQueryModel::SetMaster(const QString& name) {
  master_ = name;
  select_.bindValue(0, name);
  Check(select_.exec(), select_, "select the lines");
  more_ = true;
  // Cleared before reading, since Read only ever sets it and an error from the former master would
  // otherwise count against this one.
  readError_.clear();
  std::vector<Row> rows = Read(kBatch);
  // Thrown ahead of Replace, so a failed first batch leaves the displayed rows as they were.
  if (!readError_.empty()) throw std::runtime_error("read the lines: " + readError_);
  Replace(std::move(rows));
}

// Records an error instead of throwing, because fetchMore also calls it from within Qt. With 300
// lines the first batch returns 256 rows and the second 44, which also clears more_.
std::vector<DetailQueryModel::Row> DetailQueryModel::Read(int count) {
  std::vector<Row> rows;
  while (more_ && static_cast<int>(rows.size()) < count) {
    if (!select_.next()) {
      if (select_.lastError().isValid()) readError_ = select_.lastError().text().toStdString();
      select_.finish();  // keeps the prepared statement for the next master
      more_ = false;
      break;
    }
    rows.push_back({select_.value(0).toString(), select_.value(1).toString()});
  }
  return rows;
}

// The rows both lists have are changed in place, the rest removed or inserted.
void DetailQueryModel::Replace(std::vector<Row> rows) {
  // Going from 256 rows to 10 removes rows 10 to 255 and then overwrites 0 to 9; from 10 to 14 it
  // overwrites 0 to 9 and inserts 10 to 13. Each change of size sits between its begin and end
  // calls, as Qt's views require.
  const int before = static_cast<int>(rows_.size()), now = static_cast<int>(rows.size());
  const int common = std::min(before, now);
  if (now < before) {
    beginRemoveRows({}, now, before - 1);
    rows_.resize(static_cast<std::size_t>(now));
    endRemoveRows();
  }
  std::move(rows.begin(), rows.begin() + common, rows_.begin());
  if (now > before) {
    beginInsertRows({}, before, now - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + common), std::make_move_iterator(rows.end()));
    endInsertRows();
  }
  if (common > 0) emit dataChanged(index(0, 0), index(common - 1, 1), {Qt::DisplayRole});
}

void DetailQueryModel::Append(const QString& info) {
  insert_.bindValue(0, master_);
  insert_.bindValue(1, info);
  Check(insert_.exec(), insert_, "insert a line");
  // Lines still unread: the new one is read with them, from a new run of the query.
  if (more_) return SetMaster(master_);
  // The query is exhausted here, so the new line can simply become the last row.
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  rows_.push_back({master_, info});
  endInsertRows();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int DetailQueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DetailQueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant DetailQueryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() > 1) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

QVariant DetailQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return section == 0 ? QStringLiteral("C_Name") : QStringLiteral("C_Info");
}

bool DetailQueryModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_; }

void DetailQueryModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !more_) return;
  std::vector<Row> rows = Read(kBatch);
  // Reached with exactly 256 lines: the first batch is full, so more_ is still set, and the next
  // read finds nothing. Returning here avoids announcing an insert whose last row lies before its
  // first.
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

}  // namespace bench
