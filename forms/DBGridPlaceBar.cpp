#include "forms/DBGridPlaceBar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "data/DataSet.h"
#include "data/Field.h"
#include "forms/Application.h"
#include "forms/DBGrid.h"
#include "forms/DBGridAccessible.h"
#include "forms/DBGridTextCache.h"

namespace forms {

namespace {
constexpr std::int64_t kMaxSteps = 1000000000;
}  // namespace

TDBGridPlaceBar::TDBGridPlaceBar(TDBGrid* grid) : QScrollBar(Qt::Vertical, grid), grid_(grid) {
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Guard([&] { Act(action); }); });
  // A middle click on the track puts the thumb there before it counts as pressed.
  connect(this, &QAbstractSlider::sliderPressed, this, [this] {
    Guard([&] {
      if (grid_->Bound() && unit_ > 0 && sliderPosition() != shownValue_) DragThumb(sliderPosition());
    });
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] { Guard([&] { Update(); }); });
}

// Every move changes the value, but the bar repaints only when its thumb moves by a pixel
// (a million records on a hundred pixels: one move in ten thousand). The style draws a
// bar with a gradient, on Qt's thread pool: a move spent more there than in the data layer.
void TDBGridPlaceBar::sliderChange(SliderChange change) {
  const QRect thumb = Thumb();
  if (change == SliderValueChange && thumb == shownThumb_) return;
  shownThumb_ = thumb;
  QScrollBar::sliderChange(change);
}

QRect TDBGridPlaceBar::Thumb() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// The bar's own wheel handling would step its value, which is a rank, not the records.
void TDBGridPlaceBar::wheelEvent(QWheelEvent* event) {
  Guard([&] { grid_->TurnWheel(event); });
  event->accept();
}

// Asked only when the window is exactly full whether it holds every record, as that may
// read one record at an end.
void TDBGridPlaceBar::Update() {
  if (isSliderDown()) return;  // do not pull the slider from under the mouse
  const bool bound = grid_->Bound();
  const int rows = bound ? grid_->link_.RecordCount() : 0;
  const int buffers = grid_->link_.BufferCount();
  bool all = !bound || rows < buffers;
  const std::optional<data::TDataSet::Place> place = all ? std::nullopt : grid_->PlaceEstimate();
  if (place) all = place->count <= buffers;
  else if (!all) all = grid_->DataSet()->RecordCount() >= 0;
  unit_ = 0;
  if (all) {
    setRange(0, 0);
    return;
  }
  if (place) {
    unit_ = place->count / kMaxSteps + 1;
    setRange(0, static_cast<int>((place->count - 1) / unit_));
    setPageStep(static_cast<int>(std::max<std::int64_t>(1, buffers / unit_)));
    setSingleStep(1);
    shownValue_ = static_cast<int>(place->rank / unit_);
    setValue(shownValue_);
    return;
  }
  // Until places are known: at the top on the first record, at the bottom on the last.
  setRange(0, 2);
  setPageStep(1);
  int position = 1;
  data::TDataSet* dataSet = grid_->DataSet();
  if (dataSet->State() != data::TDataSetState::dsInsert) {
    if (dataSet->Bof()) position = 0;
    else if (dataSet->Eof()) position = 2;
  } else if (grid_->link_.ActiveRecord() == grid_->link_.RecordCount() - 1) {
    position = 2;
  }
  setValue(position);
}

void TDBGridPlaceBar::Poll() {
  if (!grid_->Bound() || isSliderDown()) return;
  const std::uint64_t version = grid_->DataSet()->PlacesVersion();
  if (version == placesVersion_) return;
  placesVersion_ = version;
  Update();
  if (grid_->accessible_ != nullptr) grid_->accessible_->GridChanged();  // its rows are counted now
}

void TDBGridPlaceBar::Act(int action) {
  if (!grid_->Bound()) return;
  switch (action) {
    case SliderSingleStepAdd: grid_->MoveRecords(1); break;
    case SliderSingleStepSub: grid_->MoveRecords(-1); break;
    case SliderPageStepAdd: grid_->MoveRecords(grid_->VisibleRowCount()); break;
    case SliderPageStepSub: grid_->MoveRecords(-grid_->VisibleRowCount()); break;
    case SliderToMinimum: grid_->MoveToFirstRecord(); break;
    case SliderToMaximum: grid_->MoveToLastRecord(); break;
    case SliderMove:
      // Only a drag (or a middle click, which drags): the bar reports other moves (the
      // wheel, say) as SliderMove too. Without places the ends are the first and the
      // last record, and between them nothing moves.
      if (!isSliderDown()) return;
      if (unit_ > 0) DragThumb(sliderPosition());
      else if (sliderPosition() == minimum()) grid_->MoveToFirstRecord();
      else if (sliderPosition() == maximum()) grid_->MoveToLastRecord();
      return;
    default: return;
  }
  // No Update here: a move refreshes the bar, and a step that cannot move leaves the bar
  // at the end it showed already.
}

// The thumb goes to the record at its place, the detail following; the tooltip shows
// the key of the record it went to.
void TDBGridPlaceBar::DragThumb(int position) {
  data::TDataSet* dataSet = grid_->DataSet();
  grid_->MoveFromEditor([&] { dataSet->MoveToRank(static_cast<std::int64_t>(position) * unit_); });
  QStringList key;
  for (const std::string& name : dataSet->KeyFieldNames())
    if (const data::TField* field = dataSet->FindField(name))
      key << TDBGridTextCache::Shown(field->AsString(), 400);
  const double fraction = static_cast<double>(position) / std::max(1, maximum());
  const QPoint at = mapToGlobal(QPoint(0, static_cast<int>(fraction * height())));
  QToolTip::showText(at, key.join(QStringLiteral(", ")), this);
}

}  // namespace forms
