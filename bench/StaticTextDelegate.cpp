/*
 * Paints the selection first, then the cell's text from a cache of prepared layouts that const
 * paint calls fill as they go.
 */
#include "bench/StaticTextDelegate.h"

#include <QFontMetrics>
#include <QPainter>

namespace bench {

void StaticTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
  if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  const QString text = index.data(Qt::DisplayRole).toString();
  const int width = option.rect.width() - 2 * kPadding;
  if (text.isEmpty() || width <= 0) return;
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  // Centres the text: a 20 pixel row with a 14 pixel font starts it 3 pixels down.
  const int top = option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
  painter->drawStaticText(option.rect.left() + kPadding, top, LaidOut(text, width, option.font));
}

// The reference points into the cache and holds only until the next call, which may clear it.
const QStaticText& StaticTextDelegate::LaidOut(const QString& text, int width, const QFont& font) const {
  // The key leaves the font out, so a new font must empty the cache or old layouts would be drawn.
  if (font != font_) {
    cache_.clear();
    font_ = font;
  }
  const std::pair<QString, int> key(text, width);
  if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
  // Cleared before the insert, so the entry returned below survives.
  if (cache_.size() >= kMaxEntries) cache_.clear();
  QStaticText laidOut(text);
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
  laidOut.prepare(QTransform(), font);
  if (laidOut.size().width() > width) {
    laidOut.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    laidOut.prepare(QTransform(), font);
  }
  return *cache_.insert(key, laidOut);
}

}  // namespace bench
