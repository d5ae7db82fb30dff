// TDBGridEditor: the line edit a grid opens over its current cell. It keeps the keys that
// edit text and hands the grid those that move between cells and records (Up, Down,
// Tab, Enter, Esc...; Left and Right only at the ends of the text), so the grid's
// actions are the same with the editor open or closed.
#pragma once
#include <QLineEdit>

namespace forms {

class TDBGrid;

class TDBGridEditor : public QLineEdit {
  Q_OBJECT
 public:
  TDBGridEditor(TDBGrid* grid, QWidget* parent);

  bool IsGridKey(const QKeyEvent* event) const;  // whether the grid acts on this key
  // At most `characters` characters (code points, as the field counts them), cut at
  // grapheme-cluster boundaries as the field cuts; 0: no limit.
  void SetCharacterLimit(int characters);
  // The length of the longest start of `text` ending on a grapheme-cluster boundary
  // that holds at most `characters` characters.
  static qsizetype FittingStart(const QString& text, int characters);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void CutToLimit();

  TDBGrid* grid_;
  int characterLimit_ = 0;
  QString before_;  // the text as it was before the edit being handled
};

}  // namespace forms
