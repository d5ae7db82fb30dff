// TDBGridPlaceBar: a grid's vertical scroll bar. Its steps are records (a group of them
// beyond a billion) and its value the current record's rank, once the data set can tell
// places (TDataSet::CurrentPlace): the thumb sits at the record's place in the order, and
// dragging it (or a middle click on the track) goes there, the key under the thumb in a
// tooltip. Until places are known it has three positions: first record, between, last.
// No bar when every record is shown. A wheel over it moves the records as over the cells.
#pragma once
#include <QScrollBar>
#include <cstdint>

namespace forms {

class TDBGrid;

class TDBGridPlaceBar : public QScrollBar {
 public:
  explicit TDBGridPlaceBar(TDBGrid* grid);

  void Update();  // from the grid's data set, after a move or a change of the rows
  void Poll();    // on the change watch's tick: a new key sample gives new places

 protected:
  void sliderChange(SliderChange change) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Act(int action);  // a click on an arrow or the track, or a drag
  void DragThumb(int position);
  QRect Thumb() const;

  TDBGrid* grid_;
  QRect shownThumb_;
  std::uint64_t placesVersion_ = 0;
  std::int64_t unit_ = 0;  // records per step; 0: it shows only first, between, last
  int shownValue_ = 0;     // the current record's place as the bar last showed it
};

}  // namespace forms
