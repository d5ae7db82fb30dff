#include "forms/DBGridTextCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace forms {

namespace {

// Printable Latin-1 but the soft hyphen, which Qt does not draw.
bool SimpleCharacter(char16_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

}  // namespace

void TDBGridTextCache::Text::Draw(QPainter& painter, int left, int top) const {
  if (glyphs_) painter.drawGlyphRun(QPointF(left, top), *glyphs_);
  else painter.drawStaticText(left, top, laidOut_);
}

void TDBGridTextCache::Clear() {
  cache_.clear();
  font_ = QFont();
  raw_ = QRawFont();
  baseline_.reset();
  glyphs_.fill(Glyph{});
  contextual_ = false;
  for (std::unique_ptr<PairRow>& row : pairs_) row.reset();
}

void TDBGridTextCache::UseFont(const QFont& font) {
  Clear();
  font_ = font;
  raw_ = QRawFont::fromFont(font);
}

const TDBGridTextCache::Text& TDBGridTextCache::Get(const QString& text, int width, const QFont& font) {
  if (font != font_ || !raw_.isValid()) UseFont(font);
  const std::pair<QString, int> key(text, width);
  auto it = cache_.constFind(key);
  if (it != cache_.constEnd()) return *it;
  if (cache_.size() >= kMaxEntries) cache_.clear();
  Text laid;
  laid.glyphs_ = Simple(text, width);
  if (!laid.glyphs_) {
    // Laid out once; only a text too wide for the cell is elided and laid out again.
    laid.laidOut_ = QStaticText(text);
    laid.laidOut_.setTextFormat(Qt::PlainText);
    laid.laidOut_.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.laidOut_.prepare(QTransform(), font);
    if (laid.laidOut_.size().width() > width) {
      laid.laidOut_.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
      laid.laidOut_.prepare(QTransform(), font);
    }
  }
  return *cache_.insert(key, std::move(laid));
}

// From the glyph table when each of the text's glyphs and pairs is known; otherwise from
// Qt's layout of the text itself, which then teaches the table its glyphs and pairs.
std::optional<QGlyphRun> TDBGridTextCache::Simple(const QString& text, int width) {
  if (!raw_.isValid() || contextual_ || text.isEmpty()) return std::nullopt;
  QList<quint32> indexes;
  QList<QPointF> positions;
  indexes.reserve(text.size());
  positions.reserve(text.size());
  qreal x = 0;
  bool unknown = !baseline_;  // a glyph or a pair not seen in Qt's layout yet
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!SimpleCharacter(c)) return std::nullopt;
    const Glyph& glyph = glyphs_[c].checked ? glyphs_[c] : GlyphOf(c);
    if (glyph.index == 0) return std::nullopt;  // not in the font itself
    unknown = unknown || !glyph.seen;
    if (i > 0 && !unknown) {
      const Pair& pair = PairOf(text[i - 1].unicode(), c);
      if (pair.state == Pair::kUnknown) unknown = true;
      else if (pair.state == Pair::kJoined) return std::nullopt;
      else x += pair.kerning;
    }
    indexes.append(glyph.index);
    if (!unknown) positions.append(QPointF(x, *baseline_));
    x += glyph.advance;
  }
  if (unknown) {
    std::optional<QGlyphRun> run = Learn(text, indexes);
    if (!run) return std::nullopt;
    positions = run->positions();
    x = positions.back().x() + glyphs_[text.back().unicode()].advance;
  }
  if (x > width) return std::nullopt;  // to be elided
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  return run;
}

// Qt's layout of the whole text; when it is the table's glyphs one for one, the first at
// the start of the line, the glyphs count as seen and the pairs' kerning is taken from
// it. When not, each pair not known yet is laid out alone, so that a pair the font joins
// (a ligature) is known from then on; when none is joined but Qt chose other glyphs, the
// font changes glyphs by a wider context, and its texts all take Qt's layout from then on.
std::optional<QGlyphRun> TDBGridTextCache::Learn(const QString& text, const QList<quint32>& indexes) {
  std::optional<QGlyphRun> run = QtLayout(text);
  if (run && run->glyphIndexes() == indexes && run->positions()[0].x() == 0) {
    const QList<QPointF> at = run->positions();
    for (qsizetype i = 0; i < text.size(); ++i) {
      glyphs_[text[i].unicode()].seen = true;
      if (i == 0) continue;
      Pair& pair = PairOf(text[i - 1].unicode(), text[i].unicode());
      if (pair.state != Pair::kUnknown) continue;
      pair.state = Pair::kKerned;
      pair.kerning = at[i].x() - at[i - 1].x() - glyphs_[text[i - 1].unicode()].advance;
    }
    return run;
  }
  bool joined = false;
  for (qsizetype i = 1; i < text.size(); ++i) {
    CheckPair(text[i - 1].unicode(), text[i].unicode());
    joined = joined || PairOf(text[i - 1].unicode(), text[i].unicode()).state == Pair::kJoined;
  }
  // The same number of glyphs, other ones, and no pair joined: a substitution by context.
  if (!joined && run && run->glyphIndexes().size() == indexes.size() && run->glyphIndexes() != indexes) contextual_ = true;
  return std::nullopt;
}

// The character's glyph in the font itself and its advance (index 0: not in it).
const TDBGridTextCache::Glyph& TDBGridTextCache::GlyphOf(char16_t c) {
  Glyph& glyph = glyphs_[c];
  if (glyph.checked) return glyph;
  glyph.checked = true;
  const QChar ch(c);
  int count = 1;
  if (!raw_.glyphIndexesForChars(&ch, 1, &glyph.index, &count) || count != 1) glyph.index = 0;
  QPointF advance;
  if (glyph.index != 0 && !raw_.advancesForGlyphIndexes(&glyph.index, &advance, 1, QRawFont::UseDesignMetrics))
    glyph.index = 0;
  glyph.advance = advance.x();
  return glyph;
}

TDBGridTextCache::Pair& TDBGridTextCache::PairOf(char16_t first, char16_t second) {
  std::unique_ptr<PairRow>& row = pairs_[first];
  if (!row) row = std::make_unique<PairRow>();
  return (*row)[second];
}

void TDBGridTextCache::CheckPair(char16_t first, char16_t second) {
  Pair& pair = PairOf(first, second);
  if (pair.state != Pair::kUnknown) return;
  pair.state = Pair::kJoined;
  const Glyph& a = GlyphOf(first);
  const Glyph& b = GlyphOf(second);
  const QChar both[] = {QChar(first), QChar(second)};
  const std::optional<QGlyphRun> laid = QtLayout(QString(both, 2));
  if (!laid || laid->glyphIndexes() != QList<quint32>{a.index, b.index}) return;
  const QList<QPointF> at = laid->positions();
  if (at[0].x() != 0 || at[1].y() != at[0].y()) return;
  pair.state = Pair::kKerned;
  pair.kerning = at[1].x() - a.advance;
  glyphs_[first].seen = glyphs_[second].seen = true;
}

std::optional<QGlyphRun> TDBGridTextCache::QtLayout(const QString& text) {
  QTextLayout layout(text, font_);
  layout.setCacheEnabled(true);  // else glyphRuns shapes the text again
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs[0].rawFont() != raw_ || runs[0].positions().size() != text.size()) return std::nullopt;
  const qreal y = runs[0].positions()[0].y();
  if (!baseline_) baseline_ = y;
  if (y != *baseline_) return std::nullopt;
  return runs[0];
}

QString TDBGridTextCache::Shown(const std::string& value, int width) {
  const std::size_t maxChars = static_cast<std::size_t>(std::max(width, 0)) / 2 + 16;
  // Printable ASCII, as most values are, is its own text.
  const std::size_t head = std::min(value.size(), maxChars);
  if (std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(head),
                  [](char c) { return c >= 0x20 && c < 0x7F; }))
    return QString::fromLatin1(value.data(), static_cast<qsizetype>(head));
  std::size_t bytes = std::min(value.size(), maxChars * 4);  // UTF-8: at most four bytes a character
  while (bytes < value.size() && bytes > 0 && (static_cast<unsigned char>(value[bytes]) & 0xC0) == 0x80) --bytes;
  QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(bytes));
  if (text.size() > static_cast<qsizetype>(maxChars)) text.truncate(static_cast<qsizetype>(maxChars));
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');  // one line: a line break shows as a blank
  return text;
}

}  // namespace forms
