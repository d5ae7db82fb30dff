// The grid's drawing: the cells from the link's record buffers (never the database),
// the lines, and the indicator column with its mark for the current record.
#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <algorithm>

#include "data/DataSet.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridEditor.h"
#include "forms/DBGridTextCache.h"

namespace forms {

// Only the rows and cells within the region asked for are drawn; a cell's text is laid
// out once (TDBGridTextCache) from the start of its value that fits the cell.
void TDBGrid::paintEvent(QPaintEvent* event) {
  Guard([&] {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const QPalette& pal = palette();
    const int rowHeight = RowHeight();
    const int indicator = IndicatorWidth();
    const int rows = Bound() ? link_.RecordCount() : 0;
    const int active = Bound() ? link_.ActiveRecord() : -1;
    const int bottom = rows * rowHeight;
    const bool showSelection = hasFocus() || editor_->hasFocus() || options_.testFlag(dgAlwaysShowSelection);
    const QPen linePen(pal.color(QPalette::Mid));

    const int firstRow = std::max(0, dirty.top() / rowHeight);
    const int endRow = std::min(rows, dirty.bottom() / rowHeight + 1);
    const QFont& cellFont = font();
    const int textTop = (rowHeight - fontMetrics().height()) / 2;
    paintedActive_ = active;

    painter.save();
    painter.setClipRect(QRect(indicator, 0, viewport()->width() - indicator, viewport()->height()).intersected(dirty));
    for (int row = firstRow; row < endRow; ++row) {
      const int y = row * rowHeight;
      for (int visual = 0; visual < header_->count(); ++visual) {
        const int field = header_->logicalIndex(visual);
        const QRect cell = CellRect(row, field, rowHeight, indicator);
        if (cell.right() < indicator || cell.left() > viewport()->width() || !cell.intersects(dirty)) continue;
        const bool current = row == active && (field == column_ || options_.testFlag(dgRowSelect));
        if (current && showSelection) {
          painter.fillRect(cell, pal.brush(QPalette::Highlight));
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
        if (options_.testFlag(dgColLines)) {
          painter.setPen(linePen);
          painter.drawLine(cell.right(), y, cell.right(), y + rowHeight - 1);
        }
      }
      if (options_.testFlag(dgRowLines)) {
        painter.setPen(linePen);
        painter.drawLine(indicator, y + rowHeight - 1, indicator + header_->length() - header_->offset(),
                         y + rowHeight - 1);
      }
    }
    painter.restore();

    if (indicator == 0) return;
    painter.fillRect(0, 0, indicator, std::max(bottom, 0), pal.brush(QPalette::Button));
    painter.setPen(linePen);
    for (int row = 0; row < rows; ++row)
      painter.drawLine(0, row * rowHeight + rowHeight - 1, indicator - 1, row * rowHeight + rowHeight - 1);
    if (rows > 0) painter.drawLine(indicator - 1, 0, indicator - 1, bottom - 1);
    if (active < 0 || active >= rows) return;

    // The marks: an arrow in browse state, an I-beam while editing, a star for a new record.
    const QRect mark(1, active * rowHeight + 2, indicator - 3, rowHeight - 5);
    const QPointF c = QRectF(mark).center();
    const qreal h = std::min(mark.width(), mark.height()) / 2.0;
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
      default: {
        QPainterPath arrow;
        arrow.moveTo(c.x() - h / 2, c.y() - h);
        arrow.lineTo(c.x() + h / 2, c.y());
        arrow.lineTo(c.x() - h / 2, c.y() + h);
        arrow.closeSubpath();
        painter.fillPath(arrow, pal.brush(QPalette::ButtonText));
        break;
      }
    }
  });
}

}  // namespace forms
