// The grid's drawing: the cells from the link's record buffers (never the database),
// the lines, and the indicator column with its mark for the current record.
#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>

#include "data/DataSet.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridEditor.h"
#include "forms/DBGridTextCache.h"

namespace forms {

// Only the rows and cells within each rectangle of the region asked for are drawn (a
// move repaints two rows that may lie far apart); a cell's text is laid out once
// (TDBGridTextCache) from the start of its value that fits the cell.
void TDBGrid::paintEvent(QPaintEvent* event) {
  Guard([&] {
    QPainter painter(viewport());
    paintedActive_ = Bound() ? link_.ActiveRecord() : -1;
    for (const QRect& part : event->region()) {
      painter.setClipRect(part);
      PaintCells(painter, part);
      PaintIndicator(painter, part);
    }
  });
}

void TDBGrid::PaintCells(QPainter& painter, const QRect& part) {
  const QPalette& pal = palette();
  const int rowHeight = RowHeight();
  const int indicator = IndicatorWidth();
  const QRect cells = CellsArea(indicator);
  if (!part.intersects(cells)) return;
  const int rows = Bound() ? link_.RecordCount() : 0;
  const int active = Bound() ? link_.ActiveRecord() : -1;
  const bool showSelection = hasFocus() || editor_->hasFocus() || options_.testFlag(dgAlwaysShowSelection);
  const int firstRow = std::max(0, part.top() / rowHeight);
  const int endRow = std::min(rows, part.bottom() / rowHeight + 1);
  const QFont& cellFont = font();
  const int textTop = (rowHeight - fontMetrics().height()) / 2;
  // The lines are one-pixel rectangles, filled after the cells: a solid fill costs a
  // tenth of a stroked line.
  QVarLengthArray<QRect, 256> lines;
  for (int row = firstRow; row < endRow; ++row) {
    const int y = row * rowHeight;
    for (int visual = 0; visual < header_->count(); ++visual) {
      const int field = header_->logicalIndex(visual);
      const QRect cell = CellRect(row, field, rowHeight, indicator);
      if (!cell.intersects(cells) || !cell.intersects(part)) continue;
      const bool current = row == active && (field == column_ || options_.testFlag(dgRowSelect));
      if (current && showSelection) {
        painter.fillRect(cell, pal.color(QPalette::Highlight));
        painter.setPen(pal.color(QPalette::HighlightedText));
      } else {
        painter.setPen(pal.color(QPalette::Text));
      }
      if (const std::string* value = FieldValue(row, field)) {
        const int width = cell.width() - 2 * kCellPadding;
        if (width > 0)
          painter.drawStaticText(cell.left() + kCellPadding, cell.top() + textTop,
                                 texts_->Get(TDBGridTextCache::Shown(*value, width), width, cellFont));
      }
      if (options_.testFlag(dgColLines)) lines.append(QRect(cell.right(), y, 1, rowHeight));
    }
    if (options_.testFlag(dgRowLines)) {
      const int length = header_->length() - header_->offset() + 1;  // from the indicator on, mirrored too
      lines.append(QRect(isRightToLeft() ? IndicatorLeft(indicator) - length : indicator, y + rowHeight - 1, length, 1));
    }
  }
  const QColor lineColor = pal.color(QPalette::Mid);
  for (const QRect& line : lines) painter.fillRect(line, lineColor);
}

// Drawn after the cells: a cell scrolled partly under the indicator is covered by it.
void TDBGrid::PaintIndicator(QPainter& painter, const QRect& part) {
  const QPalette& pal = palette();
  const int rowHeight = RowHeight();
  const int indicator = IndicatorWidth();
  const int rows = Bound() ? link_.RecordCount() : 0;
  const int firstRow = std::max(0, part.top() / rowHeight);
  const int endRow = std::min(rows, part.bottom() / rowHeight + 1);
  const int left = IndicatorLeft(indicator);
  if (indicator == 0 || part.left() >= left + indicator || part.right() < left || firstRow >= endRow) return;
  const int top = firstRow * rowHeight, end = endRow * rowHeight;
  painter.fillRect(left, top, indicator, end - top, pal.color(QPalette::Button));
  const QColor lineColor = pal.color(QPalette::Mid);
  for (int row = firstRow; row < endRow; ++row) painter.fillRect(left, row * rowHeight + rowHeight - 1, indicator, 1, lineColor);
  painter.fillRect(isRightToLeft() ? left : indicator - 1, top, 1, end - top, lineColor);  // the edge toward the cells
  const int active = Bound() ? link_.ActiveRecord() : -1;
  if (active < firstRow || active >= endRow) return;
  PaintMark(painter, QRect(left + (isRightToLeft() ? 2 : 1), active * rowHeight + 2, indicator - 3, rowHeight - 5));
}

// The marks: an arrow in browse state, an I-beam while editing, a star for a new record.
void TDBGrid::PaintMark(QPainter& painter, const QRect& mark) {
  const QPalette& pal = palette();
  const QPointF c = QRectF(mark).center();
  const qreal h = std::min(mark.width(), mark.height()) / 2.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(pal.color(QPalette::ButtonText), 1.2));
  switch (DataSet()->State()) {
    case data::TDataSetState::dsEdit:
      painter.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
      painter.drawLine(QPointF(c.x() - h / 2, c.y() - h), QPointF(c.x() + h / 2, c.y() - h));
      painter.drawLine(QPointF(c.x() - h / 2, c.y() + h), QPointF(c.x() + h / 2, c.y() + h));
      break;
    case data::TDataSetState::dsInsert:
      for (int i = 0; i < 3; ++i) {
        const QLineF arm = QLineF::fromPolar(h, 90 + i * 60).translated(c);
        painter.drawLine(arm);
        painter.drawLine(QLineF(c, c - (arm.p2() - c)));
      }
      break;
    default: {  // toward the cells: mirrored with the layout
      const qreal toward = isRightToLeft() ? -h / 2 : h / 2;
      QPainterPath arrow;
      arrow.moveTo(c.x() - toward, c.y() - h);
      arrow.lineTo(c.x() + toward, c.y());
      arrow.lineTo(c.x() - toward, c.y() + h);
      arrow.closeSubpath();
      painter.fillPath(arrow, pal.brush(QPalette::ButtonText));
      break;
    }
  }
  painter.restore();
}

}  // namespace forms
