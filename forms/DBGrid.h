// TDBGrid: a grid over a data source's data set: one column per field, one row per record
// buffer of its data link, an indicator column marking the current record and its state,
// and the keyboard and mouse actions of a data grid. It holds no records: it asks the
// link for as many buffers as it has rows, draws them, and scrolls by moving the data set.
// F2, Enter or typing open the cell editor over the current cell (DBGridEditor.h, which
// draws the editor's states); cells draw only the start of a value that fits. The
// vertical bar shows the current record's place among all records (DBGridPlaceBar.h).
// Ctrl+F opens the find box (DBGridFind.h). Ctrl+C copies the current cell, Ctrl+V
// pastes into it as typing would; Ctrl+Tab and Ctrl+Shift+Tab move the focus out of the
// grid. Screen readers read it as a table (DBGridAccessible.h).
#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSet.h"  // TDataSet::Place
#include "forms/DBGridLink.h"
#include "forms/DBGridOptions.h"

class QHeaderView;
class QLineEdit;
class QPainter;

namespace data {
class TDataSource;
class TField;
}  // namespace data

namespace forms {

class TDBGridAccessible;
class TDBGridColumns;
class TDBGridEditor;
class TDBGridFind;
class TDBGridPlaceBar;
class TDBGridTextCache;

class TDBGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  data::TDataSource* DataSource() const;
  void SetDataSource(data::TDataSource* source);

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);

  // The current column, as the index of its field (columns may have been moved).
  int SelectedIndex() const { return column_; }
  void SetSelectedIndex(int fieldIndex);
  data::TField* SelectedField() const;  // nullptr when not bound to an open data set

  bool EditorMode() const;  // the cell editor is open
  QLineEdit* InplaceEditor() const;

  int VisibleRowCount() const;                           // rows that fit: the link's buffers
  int RowCount() const;                                  // rows holding a record now
  QRect CellRect(int row, int fieldIndex) const;         // in viewport coordinates
  QString CellText(int row, int fieldIndex) const;       // what the grid shows there
  QHeaderView* TitleRow() const { return header_; }
  int CurrentRow() const;                                // the current record's row; -1: none
  // The current record's rank and the data set's record count as the scroll bar shows
  // them (an estimate for a big table; nothing while unknown): for the accessible table.
  std::optional<data::TDataSet::Place> PlaceEstimate() const;
  QLineEdit* FindBox() const;
  static constexpr std::size_t kLongestEditable = 4096;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TDBGridLink;
  friend class TDBGridEditor;
  friend class TDBGridFind;
  friend class TDBGridPlaceBar;
  friend class TDBGridAccessible;  // made and told of changes only while something reads it

  // What a notice from the data set says changed: anything; the current row; its
  // indicator (the data set's state); or the current record moved, after the rows moved
  // up by `shift` records (their pixels scrolled, not redrawn). Whichever it is, only the
  // cells and indicators that now differ from what they last showed are repainted.
  enum class Changed { All, CurrentRow, State, CurrentMoved };

  // From the link (called within the data set's own calls).
  void LinkActiveChanged();
  void LinkDataChanged(Changed changed = Changed::All, int shift = 0);
  void LinkUpdateData();
  void LinkFocusControl(data::TField* field);

  // What a key does; empty when the key is not the grid's (the editor keeps it then).
  std::function<void()> KeyAction(const QKeyEvent* event);
  std::function<void()> MoveKeyAction(int key, bool ctrl);  // empty: not a move key
  void RunKey(QKeyEvent* event, const std::function<void()>& action);
  bool TakesTabs() const;
  void FocusLeaving(Qt::FocusReason reason);

  // Actions (DBGridActions.cpp).
  void MoveFromEditor(const std::function<void()>& move);  // a move that posts what the editor holds
  bool MoveRecords(int distance);  // whether the current record changed
  bool MoveDown();  // Down arrow: next record, or append past the last; whether it moved
  bool MoveUp();
  void MoveToFirstRecord();
  void MoveToLastRecord();
  void MoveColumn(int visualIndex);
  void NextCell(bool forward);
  void PressEnter();
  void PressEscape();
  void InsertRecord();
  void DeleteRecord();
  void CopyCell();                // Ctrl+C with the editor closed: the current cell's text
  void PasteCell();               // Ctrl+V: into the current cell, as typing would
  void LeaveGrid(bool forward);   // Ctrl+Tab, Ctrl+Shift+Tab: the next or previous control
  void TurnWheel(const QWheelEvent* event);  // over the cells or the vertical bar
  bool ConfirmDelete();

  // Helpers.
  data::TDataSet* DataSet() const;
  bool Bound() const;             // the link is active: an open data set
  bool CanEdit() const;           // dgEditing, not read-only, the data set can be modified
  bool UntouchedNewRecord() const;
  int FieldCount() const;
  int VisualColumn() const;
  int RowHeight() const;
  int IndicatorWidth() const;
  int IndicatorLeft(int indicatorWidth) const;  // in the viewport
  QRect CellsArea(int indicatorWidth) const;    // the viewport less the indicator
  // CellRect with the sizes measured once (each measure builds font metrics): for painting.
  QRect CellRect(int row, int fieldIndex, int rowHeight, int indicatorWidth) const;
  QString FieldText(int row, int fieldIndex) const;
  const std::string* FieldValue(int row, int fieldIndex) const;  // nullptr: blank or no such cell
  bool TooLongToEdit() const;     // the current cell's value
  void RepaintCurrentRow();  // what the current row's state changed (its selection, its editor)
  void ScrollRows(int shift);  // the rows show the records `shift` further on
  // Drawing (DBGridDrawing.cpp): the region to repaint, or one rectangle of it.
  void PaintCells(QPainter& painter, const QRegion& region);
  void PaintIndicator(QPainter& painter, const QRect& part);
  void PaintMark(QPainter& painter, const QRect& mark, int kind);  // kind: MarkOf
  // What each cell and indicator showed when it was last painted whole: a cell's text
  // and whether it was highlighted, an indicator's mark. A change repaints the cells and
  // indicators that would show otherwise now (ChangedRegion), nothing else.
  struct PaintedCell {
    enum Shown : quint8 { kUnknown, kNoRecord, kBlank, kText };
    Shown shown = kUnknown;
    bool highlighted = false;
    std::string text;
  };
  static constexpr int kMarkUnknown = -3, kNoRecordMark = -2, kNoMark = -1;  // else the data set's state
  bool Highlighted(int row, int fieldIndex, int active, bool showSelection) const;
  bool ShowsSelection() const;
  int MarkOf(int row, int active) const;
  PaintedCell& Painted(int row, int fieldIndex);
  int& PaintedMark(int row);
  QRegion ChangedRegion();
  void RecordPainted(const QRegion& region);
  void ForgetPainted();  // a change of layout: everything is painted again
  void ShiftPainted(int rows, int shift);  // what the rows showed moved with their pixels

  void StopEditing();             // editing was turned off: write the editor, then close it
  QString CurrentCellText() const;

  void RebuildColumns();
  void UpdateLayout();
  int TitleHeight();
  void UpdateScrollBars();
  void EnsureColumnVisible();
  // After any change of data: draw, bars, editor, accessibility.
  void Refresh(Changed changed = Changed::All, int shift = 0);
  void RepaintChanged(Changed changed, int shift);  // Refresh's repaint: nothing here reads the data set

  static constexpr int kCellPadding = 3;  // between a cell's border and its text

  TDBGridLink link_;
  TDBGridOptions options_;
  TDBGridColumns* columns_;
  QHeaderView* header_;
  TDBGridEditor* editor_;
  TDBGridFind* find_;
  TDBGridPlaceBar* bar_;
  std::unique_ptr<TDBGridTextCache> texts_;
  std::vector<PaintedCell> paintedCells_;  // by row, then field
  std::vector<int> paintedMarks_;          // by row
  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, QImage>> markImages_;  // by kind, size, colours
  int titleHeight_ = -1;          // -1: to be measured
  int column_ = 0;
  int wheelRemainder_ = 0;
  TDBGridAccessible* accessible_ = nullptr;  // set by the accessible table while it exists
};

}  // namespace forms
