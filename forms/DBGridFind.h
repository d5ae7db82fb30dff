// TDBGridFind: the grid's find box, a one-line edit laid over the grid's top right
// corner (the form's layout stays as it is). Ctrl+F opens it; each change of its text
// moves the data set to the first record at or after the text in its current order
// (TDataSet::FindNearest), the detail following; Enter closes it there, Esc goes back
// to the record the user was on, and leaving it closes it where it is. Its accessible
// description tells the record each change found (a screen reader reads it out).
//   closed -> open [Ctrl+F in the grid] -> closed [Enter, leaving: stays; Esc: goes back]
#pragma once
#include <QLineEdit>
#include <optional>

#include "data/DataSet.h"

namespace forms {

class TDBGrid;

class TDBGridFind : public QLineEdit {
  Q_OBJECT
 public:
  TDBGridFind(TDBGrid* grid, QWidget* parent);
  void Open();
  void Place();  // over the grid's top right corner

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Find(const QString& text);
  void Close(bool goBack);

  TDBGrid* grid_;
  data::TDataSet::TBookmark from_;  // where the user was when the box opened
};

}  // namespace forms
