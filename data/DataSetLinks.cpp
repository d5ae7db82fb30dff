// TDataSet's side of who shows it: its data sources, the rows each link sees of the
// window, and telling every link of a change.
#include <algorithm>
#include <exception>
#include <utility>

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSetImpl.h"
#include "data/DataSource.h"
#include "data/Teardown.h"

namespace data {

// The source is listed before the window takes its links, so that it stays listed
// when the window's read fails.
void TDataSet::AttachSource(TDataSource* source) {
  state_->sources.push_back(source);
  LinksChanged();
}

void TDataSet::DetachSource(TDataSource* source) {
  auto& sources = state_->sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
  Quietly([this] { LinksLeft(); });
}

bool TDataSet::TakeViews() {
  std::vector<std::pair<RecordWindow::ViewId, int>> views;
  for (const TDataSource* source : state_->sources)
    for (const TDataLink* link : source->Links()) views.emplace_back(link, link->BufferCount());
  return state_->window.SetViews(views);
}

void TDataSet::LinksChanged() {
  if (TakeViews()) NotifyChanged();
}

// The window only shrinks, which reads nothing, and the current record stays, so
// nothing follows it again: leaving (a grid's destructor) neither reads nor writes.
void TDataSet::LinksLeft() {
  if (TakeViews()) NotifyLinks([](TDataLink& link) { link.RowsMoved(); });
}

int TDataSet::FirstRowOf(const TDataLink* link) const { return state_->window.FirstRowOf(link); }

bool TDataSet::Shows(const TDataLink* link) const {
  for (const TDataSource* source : state_->sources) {
    const auto& links = source->Links();
    if (std::find(links.begin(), links.end(), link) != links.end()) return true;
  }
  return false;
}

// Every link hears of the change even when one of them throws; the first error goes on.
// The links are listed first: one may leave, or be destroyed, while an earlier one is
// told, and is then skipped (found among the sources' links, not asked, so a destroyed
// one is never touched).
template <class Hook>
void TDataSet::NotifyLinks(Hook hook) {
  Impl& s = *state_;
  if (s.depth == s.telling.size()) s.telling.emplace_back();
  std::vector<TDataLink*>& links = s.telling[s.depth];
  links.clear();
  for (const TDataSource* source : s.sources) links.insert(links.end(), source->Links().begin(), source->Links().end());
  ++s.depth;
  std::exception_ptr first;
  for (TDataLink* link : links) {
    if (!Shows(link)) continue;
    try {
      hook(*link);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  --s.depth;
  if (first) std::rethrow_exception(first);
}

void TDataSet::NotifyActive() {
  NotifyLinks([](TDataLink& link) { link.ActiveChanged(); });
}
void TDataSet::NotifyCheckBrowseMode() {
  NotifyLinks([](TDataLink& link) { link.CheckBrowseMode(); });
}
void TDataSet::NotifyUpdateData() {
  NotifyLinks([](TDataLink& link) { link.UpdateData(); });
}
void TDataSet::NotifyScrolled() {
  const RecordWindow& window = state_->window;
  NotifyLinks([&window](TDataLink& link) { link.DataSetScrolled(window.ShiftOf(&link)); });
}
void TDataSet::NotifyChanged() {
  NotifyLinks([](TDataLink& link) { link.DataSetChanged(); });
}
void TDataSet::NotifyEditing() {
  NotifyLinks([](TDataLink& link) { link.EditingChanged(); });
}
void TDataSet::NotifyRecordChanging(TField* field, const engine::Value& value) {
  NotifyLinks([field, &value](TDataLink& link) { link.RecordChanging(field, value); });
}
void TDataSet::NotifyRecordChanged(TField* field) {
  NotifyLinks([field](TDataLink& link) { link.RecordChanged(field); });
}
void TDataSet::NotifyFocus(TField* field) {
  NotifyLinks([field](TDataLink& link) { link.FocusControl(field); });
}

}  // namespace data
