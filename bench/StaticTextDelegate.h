// StaticTextDelegate: the tuned Qt way's cell painter. It reads a cell's display text
// alone (not every role, as QStyledItemDelegate's initStyleOption does), fills the
// selection and draws the text as a QStaticText laid out once per text, width and font
// (elided when too wide) and kept for later paints, as our grid keeps its own. Bounded:
// it starts again when it holds far more than a screen of cells. Editing is
// QStyledItemDelegate's own (a QLineEdit).
#pragma once
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <utility>

namespace bench {

class StaticTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int kPadding = 3;  // between a cell's border and its text, as ours

 private:
  const QStaticText& LaidOut(const QString& text, int width, const QFont& font) const;

  static constexpr qsizetype kMaxEntries = 4096;
  mutable QHash<std::pair<QString, int>, QStaticText> cache_;
  mutable QFont font_;
};

}  // namespace bench
