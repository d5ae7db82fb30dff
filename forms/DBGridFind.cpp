#include "forms/DBGridFind.h"

#include <QKeyEvent>

#include "forms/AccessibleFactory.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridAccessible.h"

namespace forms {

namespace {
const QString kHint = QStringLiteral("Moves to the first record at or after the typed text; Enter stays there, Esc goes back");
}  // namespace

TDBGridFind::TDBGridFind(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  hide();
  setPlaceholderText(QStringLiteral("Find"));
  setAccessibleName(QStringLiteral("Find"));
  setAccessibleDescription(kHint);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { Guard([&] { Find(text); }); });
}

void TDBGridFind::Open() {
  data::TDataSet* dataSet = grid_->DataSet();
  if (!dataSet || !dataSet->Active()) return;
  dataSet->CheckBrowseMode();
  from_ = dataSet->GetBookmark();
  QuietTextChange(this, [this] {  // told as the focus comes, not before
    clear();
    setAccessibleDescription(kHint);
  });
  Place();
  show();
  setFocus(Qt::OtherFocusReason);  // not a shortcut's, which selects all: one more event before the focus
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
  if (text.isEmpty()) {
    dataSet->GotoBookmark(from_);
    setAccessibleDescription(kHint);
    return;
  }
  const bool found = dataSet->FindNearest(text.toStdString());
  // The keys stay here; a screen reader is told of the record found as the focused cell (the
  // cell a find works on counts as focused), and by this description for one that reads it.
  setAccessibleDescription(found ? QStringLiteral("Found: %1").arg(grid_->CurrentCellText()) : QStringLiteral("Nothing found"));
  if (grid_->accessible_ != nullptr) grid_->accessible_->TellFocus();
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
