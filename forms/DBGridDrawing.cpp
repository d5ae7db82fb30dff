// The grid's drawing: the cells from the link's record buffers (never the database),
// the lines, and the indicator column with its mark for the current record.
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/DataSet.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridEditor.h"
#include "forms/DBGridTextCache.h"

namespace forms {

// Only the cells and indicators the region asked for touches are drawn (a change asks for
// those it changed, ChangedRegion); a cell's text is laid out once (TDBGridTextCache)
// from the start of its value that fits the cell.
void TDBGrid::paintEvent(QPaintEvent* event) {
  Guard([&] {
    QPainter painter(viewport());
    PaintCells(painter, event->region());
    for (const QRect& part : event->region()) PaintIndicator(painter, part);
    RecordPainted(event->region());
  });
}

namespace {

// A cell's text to draw: where, what, in which colours. The laid-out text is a copy
// (its parts are shared): a later look-up may move the cache's own.
struct TextInCell {
  QRect cell;
  QString shown;
  TDBGridTextCache::Text text;
  bool highlighted;
};

// A text that several cells of one paint show alike (a detail's master name in every
// row) is drawn once into an image of the cell, glyph by glyph, and that image copied
// into each cell: copying costs a tenth of drawing the glyphs. The image holds the
// cell's background, so a copy shows what drawing the text there shows, pixel for pixel.
class RepeatedTexts {
 public:
  // A screen holds a few dozen cells: comparing each with the others costs less than hashing.
  explicit RepeatedTexts(const std::vector<TextInCell>& texts) : first_(texts.size()) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      first_[i] = i;
      for (std::size_t j = 0; j < i; ++j)
        if (first_[j] == j && Same(texts[i], texts[j])) {
          first_[i] = j;
          repeated_ = true;
          break;
        }
    }
    if (repeated_) {
      images_.resize(texts.size());
      alike_.assign(texts.size(), 0);
      for (std::size_t first : first_) ++alike_[first];
    }
  }
  bool Repeated(std::size_t i) const { return repeated_ && alike_[first_[i]] > 1; }
  // The cell's image without its right and bottom lines (drawn over it afterwards).
  const QImage& Image(std::size_t i, const TextInCell& t, const QFont& font, const QColor& background,
                      const QColor& pen, QPoint textAt) {
    QImage& image = images_[first_[i]];
    if (image.isNull()) {
      image = QImage(t.cell.width() - 1, t.cell.height() - 1, QImage::Format_RGB32);
      image.fill(background);
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(pen);
      t.text.Draw(painter, textAt.x(), textAt.y());
    }
    return image;
  }

 private:
  static bool Same(const TextInCell& a, const TextInCell& b) {
    return a.highlighted == b.highlighted && a.cell.width() == b.cell.width() && a.shown == b.shown;
  }
  std::vector<std::size_t> first_;  // the first of the texts alike
  std::vector<std::size_t> alike_;  // by first text: how many cells show it
  std::vector<QImage> images_;      // by first text
  bool repeated_ = false;
};

}  // namespace

// Every cell the region touches, once: the highlights, then the texts (a text several
// cells show drawn once), then the lines over them. The painter is clipped to the region.
void TDBGrid::PaintCells(QPainter& painter, const QRegion& region) {
  const QPalette& pal = palette();
  const int rowHeight = RowHeight();
  const int indicator = IndicatorWidth();
  const QRect bounds = region.boundingRect();
  const QRect cells = CellsArea(indicator);
  if (!bounds.intersects(cells)) return;
  const int active = Bound() ? link_.ActiveRecord() : -1;
  const bool showSelection = ShowsSelection();
  const QFont& cellFont = font();
  const int textTop = (rowHeight - fontMetrics().height()) / 2;
  const int firstRow = std::max(0, bounds.top() / rowHeight);
  const int endRow = std::min(Bound() ? link_.RecordCount() : 0, bounds.bottom() / rowHeight + 1);
  // The lines are one-pixel rectangles, filled after the cells: a solid fill costs a
  // tenth of a stroked line.
  std::vector<QRect> lines;
  std::vector<TextInCell> texts;
  for (int row = firstRow; row < endRow; ++row) {
    const int y = row * rowHeight;
    for (int visual = 0; visual < header_->count(); ++visual) {
      const int field = header_->logicalIndex(visual);
      const QRect cell = CellRect(row, field, rowHeight, indicator);
      if (!cell.intersects(cells) || !region.intersects(cell)) continue;
      const bool highlighted = Highlighted(row, field, active, showSelection);
      if (highlighted) painter.fillRect(cell, pal.color(QPalette::Highlight));
      if (const std::string* value = FieldValue(row, field)) {
        const int width = cell.width() - 2 * kCellPadding;
        if (width > 0) {
          QString shown = TDBGridTextCache::Shown(*value, width);
          const TDBGridTextCache::Text& text = texts_->Get(shown, width, cellFont);
          texts.push_back({cell, std::move(shown), text, highlighted});
        }
      }
      if (options_.testFlag(dgColLines)) lines.emplace_back(cell.right(), y, 1, rowHeight);
    }
    if (options_.testFlag(dgRowLines)) {
      const int length = header_->length() - header_->offset() + 1;  // from the indicator on, mirrored too
      lines.emplace_back(isRightToLeft() ? IndicatorLeft(indicator) - length : indicator, y + rowHeight - 1, length, 1);
    }
  }
  // Images only where the device's pixels are the layout's: at a fractional scale the
  // copy would not fall on the same pixels as the glyphs.
  const bool images = painter.device()->devicePixelRatioF() == 1.0;
  RepeatedTexts repeated(texts);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const TextInCell& t = texts[i];
    const QColor& pen = pal.color(t.highlighted ? QPalette::HighlightedText : QPalette::Text);
    if (images && repeated.Repeated(i)) {
      const QColor& background = t.highlighted ? pal.color(QPalette::Highlight) : viewport()->palette().color(viewport()->backgroundRole());
      painter.drawImage(t.cell.topLeft(), repeated.Image(i, t, cellFont, background, pen, QPoint(kCellPadding, textTop)));
    } else {
      painter.setPen(pen);
      t.text.Draw(painter, t.cell.left() + kCellPadding, t.cell.top() + textTop);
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
  const int active = Bound() ? link_.ActiveRecord() : -1;
  const int top = firstRow * rowHeight, end = endRow * rowHeight;
  painter.fillRect(left, top, indicator, end - top, pal.color(QPalette::Button));
  const QColor lineColor = pal.color(QPalette::Mid);
  for (int row = firstRow; row < endRow; ++row) painter.fillRect(left, row * rowHeight + rowHeight - 1, indicator, 1, lineColor);
  painter.fillRect(isRightToLeft() ? left : indicator - 1, top, 1, end - top, lineColor);  // the edge toward the cells
  if (active < firstRow || active >= endRow) return;
  PaintMark(painter, QRect(left + (isRightToLeft() ? 2 : 1), active * rowHeight + 2, indicator - 3, rowHeight - 5),
            MarkOf(active, active));
}

namespace {

// The marks: an arrow in browse state, an I-beam while editing, a star for a new record.
void DrawMark(QPainter& painter, const QRect& mark, data::TDataSetState state, const QPalette& pal, bool mirrored) {
  const QPointF c = QRectF(mark).center();
  const qreal h = std::min(mark.width(), mark.height()) / 2.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(pal.color(QPalette::ButtonText), 1.2));
  switch (state) {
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
      const qreal toward = mirrored ? -h / 2 : h / 2;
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

}  // namespace

// A mark is drawn once per kind, size and colours into an image that holds the
// indicator's background, then copied: drawing it antialiased costs ten copies. The
// image is drawn at a whole-pixel offset, so the copy is what drawing it there shows.
void TDBGrid::PaintMark(QPainter& painter, const QRect& mark, int kind) {
  const QPalette& pal = palette();
  const auto state = static_cast<data::TDataSetState>(kind);
  if (painter.device()->devicePixelRatioF() != 1.0 || mark.isEmpty()) {
    DrawMark(painter, mark, state, pal, isRightToLeft());
    return;
  }
  const std::pair<std::uint64_t, std::uint64_t> key(
      (std::uint64_t(isRightToLeft()) << 48) | (std::uint64_t(kind) << 40) | (std::uint64_t(mark.width()) << 20) |
          std::uint64_t(mark.height()),
      (std::uint64_t(pal.color(QPalette::ButtonText).rgba()) << 32) | pal.color(QPalette::Button).rgba());
  auto it = std::find_if(markImages_.begin(), markImages_.end(), [&](const auto& made) { return made.first == key; });
  if (it == markImages_.end()) {
    if (markImages_.size() >= 8) markImages_.clear();  // the palette or the size changed
    QImage image(mark.size(), QImage::Format_RGB32);
    image.fill(pal.color(QPalette::Button));
    QPainter imagePainter(&image);
    DrawMark(imagePainter, QRect(QPoint(0, 0), mark.size()), state, pal, isRightToLeft());
    imagePainter.end();
    it = markImages_.insert(markImages_.end(), {key, image});
  }
  painter.drawImage(mark.topLeft(), it->second);
}

// ---- what was painted

bool TDBGrid::ShowsSelection() const {
  return hasFocus() || editor_->hasFocus() || options_.testFlag(dgAlwaysShowSelection);
}

bool TDBGrid::Highlighted(int row, int fieldIndex, int active, bool showSelection) const {
  return showSelection && row == active && (fieldIndex == column_ || options_.testFlag(dgRowSelect));
}

int TDBGrid::MarkOf(int row, int active) const {
  if (!Bound() || row >= link_.RecordCount()) return kNoRecordMark;
  return row == active ? static_cast<int>(DataSet()->State()) : kNoMark;
}

TDBGrid::PaintedCell& TDBGrid::Painted(int row, int fieldIndex) {
  const std::size_t at = static_cast<std::size_t>(row * header_->count() + fieldIndex);
  if (at >= paintedCells_.size()) paintedCells_.resize(at + 1);
  return paintedCells_[at];
}

int& TDBGrid::PaintedMark(int row) {
  const auto at = static_cast<std::size_t>(row);
  if (at >= paintedMarks_.size()) paintedMarks_.resize(at + 1, kMarkUnknown);
  return paintedMarks_[at];
}

void TDBGrid::ForgetPainted() {
  paintedCells_.clear();
  paintedMarks_.clear();
  viewport()->update();
}

// Rows moved up by `shift` (down when negative): each row shows what the row `shift`
// further on showed; the rows uncovered show nothing known.
void TDBGrid::ShiftPainted(int rows, int shift) {
  auto move = [rows, shift](auto& painted, std::size_t perRow, const auto& unknown) {
    painted.resize(static_cast<std::size_t>(rows) * perRow, unknown);
    const auto by = static_cast<std::ptrdiff_t>(std::abs(shift) * perRow);
    if (shift > 0) {
      std::move(painted.begin() + by, painted.end(), painted.begin());
      std::fill(painted.end() - by, painted.end(), unknown);
    } else {
      std::move_backward(painted.begin(), painted.end() - by, painted.end());
      std::fill(painted.begin(), painted.begin() + by, unknown);
    }
  };
  move(paintedCells_, static_cast<std::size_t>(header_->count()), PaintedCell{});
  move(paintedMarks_, 1, kMarkUnknown);
}

namespace {

// Whether the region painted holds all of the rectangle (the region comes in bands: a
// rectangle may lie across several of its parts).
bool Covers(const QRegion& region, const QRect& rect) {
  for (const QRect& part : region)
    if (part.contains(rect)) return true;
  return (QRegion(rect) - region).isEmpty();
}

}  // namespace

// What the cells and indicators the region held whole show now; those it held only in
// part (under the editor, say) are not known any more.
void TDBGrid::RecordPainted(const QRegion& region) {
  if (!Bound()) return;
  const QRect bounds = region.boundingRect();
  const int rowHeight = RowHeight();
  const int indicator = IndicatorWidth();
  const int records = link_.RecordCount();
  const int active = link_.ActiveRecord();
  const bool showSelection = ShowsSelection();
  const int endRow = std::min(link_.BufferCount(), bounds.bottom() / rowHeight + 1);
  // Of a cell partly out of sight, its part in sight.
  std::vector<QRect> columns;  // by field, in row 0
  for (int field = 0; field < header_->count(); ++field)
    columns.push_back(CellRect(0, field, rowHeight, indicator) & QRect(0, 0, viewport()->width(), rowHeight));
  for (int row = std::max(0, bounds.top() / rowHeight); row < endRow; ++row) {
    for (int field = 0; field < header_->count(); ++field) {
      const QRect cell = columns[static_cast<std::size_t>(field)].translated(0, row * rowHeight);
      if (cell.isEmpty() || !region.intersects(cell)) continue;
      PaintedCell& painted = Painted(row, field);
      const std::string* value = row < records ? FieldValue(row, field) : nullptr;
      if (!Covers(region, cell)) painted.shown = PaintedCell::kUnknown;
      else if (row >= records) painted.shown = PaintedCell::kNoRecord;
      else {
        painted.shown = value ? PaintedCell::kText : PaintedCell::kBlank;
        painted.highlighted = Highlighted(row, field, active, showSelection);
        if (value) painted.text = *value;
      }
    }
    const QRect mark(IndicatorLeft(indicator), row * rowHeight, indicator, rowHeight);
    if (indicator > 0 && region.intersects(mark)) PaintedMark(row) = Covers(region, mark) ? MarkOf(row, active) : kMarkUnknown;
  }
}

// The cells whose text or highlight, and the indicators whose mark, differ from what
// they showed when last painted: the data set's buffers are read, never the database.
QRegion TDBGrid::ChangedRegion() {
  if (!Bound()) return viewport()->rect();
  const int rowHeight = RowHeight();
  const int indicator = IndicatorWidth();
  const int rows = link_.BufferCount();
  const int records = link_.RecordCount();
  const int active = link_.ActiveRecord();
  const bool showSelection = ShowsSelection();
  const QRect shown = viewport()->rect();
  std::vector<QRect> columns;  // by field: where its cells lie across, in row 0
  for (int field = 0; field < header_->count(); ++field)
    columns.push_back(CellRect(0, field, rowHeight, indicator) & QRect(0, 0, shown.width(), rowHeight));
  // A row's changes as one span across it (a region of few rectangles costs far less to
  // build and to paint than one of many); rows with the same span as one rectangle.
  std::vector<QRect> spans;
  for (int row = 0; row < rows; ++row) {
    int left = shown.width(), right = -1;
    auto widen = [&](int from, int to) {
      left = std::min(left, from);
      right = std::max(right, to);
    };
    bool whole = false;  // a record came or went: its row line reaches past the last cell
    for (int field = 0; field < header_->count(); ++field) {
      const PaintedCell& painted = Painted(row, field);
      bool same = false;
      if (row >= records) {
        same = painted.shown == PaintedCell::kNoRecord;
      } else {
        const std::string* value = FieldValue(row, field);
        same = painted.shown == (value ? PaintedCell::kText : PaintedCell::kBlank) &&
               painted.highlighted == Highlighted(row, field, active, showSelection) && (!value || painted.text == *value);
      }
      whole = whole || (painted.shown == PaintedCell::kNoRecord) != (row >= records);
      const QRect& column = columns[static_cast<std::size_t>(field)];
      if (!same && !column.isEmpty()) widen(column.left(), column.right());
    }
    if (whole) widen(0, shown.width() - 1);
    if (indicator > 0 && PaintedMark(row) != MarkOf(row, active))
      widen(IndicatorLeft(indicator), IndicatorLeft(indicator) + indicator - 1);
    if (right < left) continue;
    const QRect span(left, row * rowHeight, right - left + 1, rowHeight);
    if (!spans.empty() && spans.back().left() == span.left() && spans.back().right() == span.right() &&
        spans.back().bottom() + 1 == span.top())
      spans.back().setBottom(span.bottom());
    else
      spans.push_back(span);
  }
  QRegion changed;
  for (const QRect& span : spans) changed += span;
  return changed;
}

}  // namespace forms
