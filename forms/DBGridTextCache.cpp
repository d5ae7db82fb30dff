#include "forms/DBGridTextCache.h"

#include <QFontMetrics>

namespace forms {

const QStaticText& TDBGridTextCache::Get(const QString& text, int width, const QFont& font) {
  if (font != font_) {
    cache_.clear();
    font_ = font;
  }
  const std::pair<QString, int> key(text, width);
  auto it = cache_.constFind(key);
  if (it != cache_.constEnd()) return *it;
  if (cache_.size() >= kMaxEntries) cache_.clear();
  // Laid out once; only a text too wide for the cell is elided and laid out again.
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

QString TDBGridTextCache::Shown(const std::string& value, int width) {
  const std::size_t maxChars = static_cast<std::size_t>(std::max(width, 0)) / 2 + 16;
  std::size_t bytes = std::min(value.size(), maxChars * 4);  // UTF-8: at most four bytes a character
  while (bytes < value.size() && bytes > 0 && (static_cast<unsigned char>(value[bytes]) & 0xC0) == 0x80) --bytes;
  QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(bytes));
  if (text.size() > static_cast<qsizetype>(maxChars)) text.truncate(static_cast<qsizetype>(maxChars));
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');  // one line: a line break shows as a blank
  return text;
}

}  // namespace forms
