// The grid's laid-out texts: a text of simple characters is laid out from the font's own
// glyphs, every other one by Qt; either way it must draw exactly what Qt's own layout of
// the cell's text draws (elided when it does not fit).
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <gtest/gtest.h>

#include "forms/DBGridTextCache.h"

namespace {

using forms::TDBGridTextCache;

constexpr int kWidth = 400;  // a cell's text width

// The cell's text as Qt lays it out and draws it.
QImage QtDraws(const QString& text, const QFont& font, int left) {
  QImage image(kWidth + 40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QStaticText laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, kWidth));
  laidOut.setTextFormat(Qt::PlainText);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawStaticText(left, 3, laidOut);
  return image;
}

QImage CacheDraws(TDBGridTextCache& cache, const QString& text, const QFont& font, int left) {
  QImage image(kWidth + 40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);  // as the grid's painter has its font
  painter.setPen(Qt::black);
  cache.Get(text, kWidth, font).Draw(painter, left, 3);
  return image;
}

struct Case {
  const char* text;
  std::optional<bool> simple;  // whether it must be laid out from the glyphs (unset: as the font has it)
};

TEST(GridTextCache, DrawsWhatQtsLayoutDraws) {
  const Case cases[] = {
      {"Bababa", true},
      {"Line 10 of Muzozopa", true},
      {"12,345.67 (x) [y] {z} #@! ~ 50% & \"q\" 'a' ; _", true},
      {"Ürün Çağ façade naïve ½ © ÿ", std::nullopt},   // Latin-1 letters; the last two not in it
      {"AVAWAY To Ty LT Wa", std::nullopt},            // pairs most fonts kern
      {"office fluffy fjord", std::nullopt},           // pairs many fonts join
      {"Ωμέγα", false},                                // beyond Latin-1
      {"cafe\xcc\x81", false},                         // a combining accent
      {"soft\xc2\xadhyphen", false},                    // drawn as nothing by Qt
      {"Wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide", false},  // elided
      {" leading and trailing ", true},
  };
  TDBGridTextCache cache;  // one cache across the fonts: a new font starts it again
  const QFont fonts[] = {QFont("Sans Serif", 8), QFont("Sans Serif", 12, QFont::Bold), QFont("Serif", 10, -1, true)};
  for (const QFont& font : fonts) {
    for (const Case& c : cases) {
      const QString text = QString::fromUtf8(c.text);
      SCOPED_TRACE(font.toString().toStdString() + " / " + c.text);
      for (int left : {0, 3, 7}) EXPECT_TRUE(CacheDraws(cache, text, font, left) == QtDraws(text, font, left)) << left;
      if (c.simple) {
        EXPECT_EQ(cache.Get(text, kWidth, font).Simple(), *c.simple);
      }
    }
  }
}

// The first and the later draws of one text are the same, and the text cut for a
// narrower cell is laid out again for that width.
TEST(GridTextCache, KeepsEachTextPerWidth) {
  TDBGridTextCache cache;
  const QFont font("Sans Serif", 8);
  const QString text = QStringLiteral("Line 3 of Bababa");
  const TDBGridTextCache::Text* first = &cache.Get(text, kWidth, font);
  EXPECT_EQ(&cache.Get(text, kWidth, font), first);
  const int narrow = QFontMetrics(font).horizontalAdvance(text) / 2;
  EXPECT_FALSE(cache.Get(text, narrow, font).Simple()) << "a text too wide is elided by Qt";
  EXPECT_TRUE(cache.Get(text, kWidth, font).Simple());
}

}  // namespace

namespace {

// What a cell shows of a value: its start, as much as the width can show at most (two
// pixels a character and some), control characters as blanks, never half a character.
TEST(GridTextCache, ShowsTheStartOfAValueOnOneLine) {
  const std::string longAscii(1000, 'x');
  const std::string longAccents = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xc3\xa9";  // é
    return s;
  }();
  const struct {
    std::string value;
    int width;
    QString shown;
  } cases[] = {
      {"Bababa", 100, "Bababa"},
      {"line\nbreak\ttab", 100, "line break tab"},
      {longAscii, 100, QString(66, 'x')},
      {longAccents, 100, QString(66, QChar(0xE9))},
      {"ab" + longAccents, 20, "ab" + QString(24, QChar(0xE9))},
      {"", 100, ""},
      {"x", 0, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 20) + " / " + std::to_string(c.width));
    EXPECT_EQ(TDBGridTextCache::Shown(c.value, c.width), c.shown);
  }
}

}  // namespace
