// TDBGridTextCache: the laid-out text of the cells a grid shows, each cut to what fits
// its cell and elided, kept until its text, its cell's width or the font changes, so that
// a repaint lays out only cells it has not shown before. Bounded: it starts again when it
// holds far more than a screen of cells.
// A text of simple characters (printable Latin-1, each in the font itself, as most
// values are) is laid out from the font's own glyphs and advances, a table look-up per
// character, instead of Qt's whole text layout (itemizing, line breaking, shaping), which
// costs ten times as much: it is drawn as Qt would draw it, pixel for pixel. Each glyph,
// and each pair of characters met side by side, is learnt once per font from Qt's layout
// of the first text holding it (kerning moves the second glyph of a pair); a text holding
// a pair the font joins (a ligature: then laid out alone, so as to be known), and every
// other text, take Qt's layout (QStaticText).
#pragma once
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStaticText>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace forms {

class TDBGridTextCache {
 public:
  // One laid-out text, drawn with its top left corner at a point.
  class Text {
   public:
    void Draw(QPainter& painter, int left, int top) const;
    bool Simple() const { return glyphs_.has_value(); }  // laid out from the glyph table

   private:
    friend class TDBGridTextCache;
    std::optional<QGlyphRun> glyphs_;  // positioned from the text's top left
    QStaticText laidOut_;              // when not simple
  };

  // `text` is what the cell shows (already cut to at most what its width can show).
  const Text& Get(const QString& text, int width, const QFont& font);
  void Clear();
  // The start of a value that a cell `width` pixels wide can show at most (a character is
  // at least two pixels wide, a few more for marks that take none): the rest is never laid out.
  static QString Shown(const std::string& value, int width);

 private:
  struct Glyph {
    bool checked = false;
    bool seen = false;   // in a text Qt laid out as the table does
    quint32 index = 0;   // 0: not in the font itself
    qreal advance = 0;
  };
  // The glyph run of a simple text no wider than `width`; nothing otherwise.
  std::optional<QGlyphRun> Simple(const QString& text, int width);
  const Glyph& GlyphOf(char16_t c);
  // Two characters side by side: how far Qt places the second glyph beyond the first's
  // advance (kerning), or that it lays them out otherwise (joined).
  struct Pair {
    enum State : quint8 { kUnknown, kKerned, kJoined };
    State state = kUnknown;
    qreal kerning = 0;
  };
  using PairRow = std::array<Pair, 256>;  // by the second character
  Pair& PairOf(char16_t first, char16_t second);
  void CheckPair(char16_t first, char16_t second);  // the pair laid out alone
  std::optional<QGlyphRun> Learn(const QString& text, const QList<quint32>& indexes);
  // Qt's layout of a text of simple characters in one run of the font's own face.
  std::optional<QGlyphRun> QtLayout(const QString& text);
  void UseFont(const QFont& font);

  static constexpr qsizetype kMaxEntries = 4096;
  QHash<std::pair<QString, int>, Text> cache_;
  QFont font_;
  QRawFont raw_;                     // the font's own face, without fallbacks
  std::optional<qreal> baseline_;    // the glyphs' y in Qt's layout
  bool contextual_ = false;          // the font changes glyphs by their context: Qt lays out every text
  std::array<Glyph, 256> glyphs_{};  // by Latin-1 character
  std::array<std::unique_ptr<PairRow>, 256> pairs_;  // by the first character, made when met
};

}  // namespace forms
