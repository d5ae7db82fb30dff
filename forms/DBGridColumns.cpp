// The grid's column model: titles only.
#include "forms/DBGridColumns.h"

namespace forms {

TDBGridColumns::TDBGridColumns(QObject* parent) : QAbstractTableModel(parent) {}

void TDBGridColumns::SetTitles(const QStringList& titles) {
  // The titles change between the two reset calls, so an attached header drops its old sections
  // before it asks for the new count.
  beginResetModel();
  titles_ = titles;
  endResetModel();
}

int TDBGridColumns::rowCount(const QModelIndex&) const { return 0; }

// A valid parent is a cell, and cells have no children.
int TDBGridColumns::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TDBGridColumns::data(const QModelIndex&, int) const { return {}; }

QVariant TDBGridColumns::headerData(int section, Qt::Orientation orientation, int role) const {
  // With three titles, sections 0 to 2 pass; section 3 or a vertical header gets an empty
  // QVariant.
  if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return titles_.at(section);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

}  // namespace forms
