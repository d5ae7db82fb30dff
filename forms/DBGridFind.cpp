/*
 * Searches a grid's data set as the user types. Open bookmarks the current record in from_ before
 * any search can move it, and Find works from each edit, an emptied text returning to that
 * bookmark. Enter, Esc and most losses of focus end in Close.
 */
#include "forms/DBGridFind.h"

#include <QKeyEvent>

#include "forms/Application.h"
#include "forms/DBGrid.h"

namespace forms {

TDBGridFind::TDBGridFind(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  hide();
  setPlaceholderText(QStringLiteral("Find"));
  setAccessibleName(QStringLiteral("Find"));
  setAccessibleDescription(QStringLiteral("Moves to the first record at or after the typed text; Enter stays there, Esc goes back"));
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { Guard([&] { Find(text); }); });
}

void TDBGridFind::Open() {
  data::TDataSet* dataSet = grid_->DataSet();
  if (!dataSet || !dataSet->Active()) return;
  dataSet->CheckBrowseMode();
  from_ = dataSet->GetBookmark();
  // clear() emits no textEdited, so dropping the old text starts no search.
  clear();
  Place();
  show();
  setFocus(Qt::ShortcutFocusReason);
}

void TDBGridFind::Place() {
  const QRect area = grid_->viewport()->geometry();
  // A third of the viewport, at least 24 average characters, never wider than the viewport: at 900
  // pixels and 7 a character, max(168, 300) gives 300.
  const int width = std::min(area.width(), std::max(fontMetrics().averageCharWidth() * 24, area.width() / 3));
  const int height = sizeHint().height();
  setGeometry(area.right() - width + 1, area.top(), width, height);
}

void TDBGridFind::Find(const QString& text) {
  data::TDataSet* dataSet = grid_->DataSet();
  if (!dataSet || !dataSet->Active()) return;
  if (text.isEmpty()) dataSet->GotoBookmark(from_);
  else dataSet->FindNearest(text.toStdString());
}

void TDBGridFind::Close(bool goBack) {
  // Losing the focus while closing calls Close(false) again through focusOutEvent; the box is
  // already hidden, so that call ends here.
  if (isHidden()) return;
  hide();
  grid_->setFocus(Qt::OtherFocusReason);
  data::TDataSet* dataSet = grid_->DataSet();
  if (goBack && dataSet && dataSet->Active()) dataSet->GotoBookmark(from_);
}

void TDBGridFind::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Guard([&] { Close(false); });
      return;
    case Qt::Key_Escape:
      Guard([&] { Close(true); });
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void TDBGridFind::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Switching windows or opening a popup, such as the context menu, leaves the box open.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  Guard([&] { Close(false); });
}

}  // namespace forms
