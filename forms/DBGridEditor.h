// TDBGridEditor: the line edit a grid opens over its current cell, and the edit it holds.
// It keeps the keys that edit text and hands the grid those that move between cells and
// records (Up, Down, Tab, Enter, Esc...; Left and Right only at the ends of the text), so
// the grid's actions are the same with the editor open or closed.
//   closed -> open [Open: F2, Enter, a click on the current cell; Type: typing, which
//     starts with the typed character alone]
//   open, unchanged -> open, changed [the first edit: the data set goes to Edit, or Append
//     when empty] -> unchanged [Write: Enter, a move, leaving: the text is written into
//     the field, unposted; Load: Esc, the field's value comes back]
//   open -> closed [Close: Enter, a move (unless dgAlwaysShowEditor), leaving the grid]
// A move that fails with the record pending (a refused post) leaves it open, its text
// and caret as they were, and Esc then undoes the whole edit, not only the typing since.
// A value longer than TDBGrid::kLongestEditable bytes is not opened (laying it out would
// take seconds): typing still replaces it.
#pragma once
#include <QLineEdit>

namespace forms {

class TDBGrid;

class TDBGridEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDBGridEditor(TDBGrid* grid);

  bool IsOpen() const { return open_; }
  bool Changed() const { return changed_; }      // holds text not yet written into the field
  bool StartingEdit() const { return startingEdit_; }  // the first change is putting the data set into Edit

  void Open();
  void Type(const QString& text);  // typing with the editor closed or open: the text replaces the cell's
  void Write();                    // the changed text into the field, unposted
  void Load();                     // the field's value into the editor
  void Close();
  void CloseAfterMove();           // unless dgAlwaysShowEditor
  void Forget() { changed_ = false; }  // the record the text was typed for is gone
  void KeepAfterFailedMove() { keptAfterFailedMove_ = true; }
  bool KeptAfterFailedMove() const { return keptAfterFailedMove_; }  // until closed or loaded
  void Place();                    // over the current cell

  bool IsGridKey(const QKeyEvent* event) const;  // whether the grid acts on this key
  // At most `characters` characters (code points, as the field counts them), cut at
  // grapheme-cluster boundaries where the field cuts; 0: no limit.
  void SetCharacterLimit(int characters);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Edited();     // the user changed the text
  void CutToLimit();

  TDBGrid* grid_;
  int characterLimit_ = 0;
  QString before_;   // the text as it was before the edit being handled
  bool open_ = false;
  bool changed_ = false;
  bool startingEdit_ = false;
  bool keptAfterFailedMove_ = false;
};

}  // namespace forms
