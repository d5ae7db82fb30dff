// TDBGridAccessible: a grid as an accessible table (what a screen reader reads through
// AT-SPI): the column headers named after the fields, then the cells of the rows the
// grid shows, then the cell editor and the find box while they are open; the current
// cell is the focused child, with focus and name-change events as the current record,
// cell or value change. Row indexes and the row count are the data set's as far as it
// knows them (exact when every record is shown, else the scroll bar's estimate; the
// description says which). Every question about a row or column is answered with an
// object, a row not shown by a cell that reads empty (only the shown rows are read: no
// record the grid does not show is read), an index outside the table by a cell of no
// row; such cells are kept for a bounded number of questions. Made by the factory
// InstallAccessibleFactory installs; the grid tells it of every change through GridChanged.
#pragma once
#include <QAccessibleWidget>
#include <deque>
#include <map>
#include <vector>

namespace forms {

class TDBGrid;

class TDBGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TDBGridAccessible(TDBGrid* grid);
  ~TDBGridAccessible() override;

  // The rows shown within the table: the first one's index, the table's row count, and
  // how that is known.
  enum class Known { Exactly, Estimated, ShownOnly };
  struct Rows {
    int first = 0;
    int count = 0;
    Known known = Known::Exactly;
  };
  Rows RowsKnown() const;
  int FirstRow() const { return rows_.first; }  // as the last change left it

  void GridChanged();  // the grid's data, current cell, columns or focus may have changed
  void GridFocused();  // the grid took the focus: the current cell is told as focused after Qt tells of the grid
  void TellFocus();    // the current cell is told as focused (while the grid or its find box has the focus)

  // QAccessibleInterface
  QAccessible::Role role() const override { return QAccessible::Table; }
  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int columnCount() const override;
  int rowCount() const override;
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;  // a shown row: the grid moves there
  bool selectColumn(int column) override;
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // For the cells: rows are the table's (row -1: the column headers).
  TDBGrid* Grid() const;
  bool Counted(int row, int column) const;  // within the table
  bool IsCurrent(int row, int column) const;
  QString CellName(int row, int column) const;  // empty for a row not shown
  QRect CellRect(int row, int column) const;    // on the screen; off the grid for a row not shown
  int ShownRow(int row) const;                  // the grid's row showing it; -1: not shown

 private:
  int ShownRows() const;
  int FieldAt(int column) const;   // columns in the order shown (the user may move them)
  int CurrentColumn() const;       // the current field's place among the columns shown
  int CurrentRow() const;          // the current record's row in the table; -1: none
  std::vector<QWidget*> OpenBoxes() const;  // the editor and the find box, when shown
  QAccessibleInterface* Cell(int row, int column) const;
  void DropCells();
  void Send(QAccessible::Event type, QAccessibleInterface* cell);

  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;  // (row, column)
  mutable std::deque<std::pair<int, int>> unshown_;  // the cells of rows not shown, oldest first
  // What the last change showed, to tell what changed since.
  int shownColumns_ = -1, shownRows_ = -1;
  Rows rows_;
  std::pair<int, int> current_{-1, -1};
  QString currentText_;
  QString description_;
  bool hadFocus_ = false;
};

}  // namespace forms
