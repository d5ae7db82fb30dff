// TDBGridTextCache: the laid-out text of the cells a grid shows (QStaticText), each cut
// to what fits its cell and elided, kept until its text, its cell's width or the font
// changes, so that a repaint lays out only cells it has not shown before. Bounded: it
// starts again when it holds far more than a screen of cells.
#pragma once
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <utility>

namespace forms {

class TDBGridTextCache {
 public:
  // `text` is what the cell shows (already cut to at most what its width can show).
  const QStaticText& Get(const QString& text, int width, const QFont& font);
  void Clear() { cache_.clear(); }
  // The start of a value that a cell `width` pixels wide can show at most (a character is
  // at least two pixels wide, a few more for marks that take none): the rest is never laid out.
  static QString Shown(const std::string& value, int width);

 private:
  static constexpr qsizetype kMaxEntries = 4096;
  QHash<std::pair<QString, int>, QStaticText> cache_;
  QFont font_;
};

}  // namespace forms
