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
  // At most `characters` characters (code points, as the field counts them); 0: no limit.
  void SetCharacterLimit(int characters);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void CutToLimit();

  TDBGrid* grid_;
  int characterLimit_ = 0;
};

}  // namespace forms
