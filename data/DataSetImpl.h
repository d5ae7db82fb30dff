// The inside of a TDataSet, shared by the files that implement it: the state, the
// fields, the links' data sources and the window of records. Not for use elsewhere.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "data/DataSet.h"
#include "data/Field.h"

namespace data {

// The window: buf holds consecutive records of the data set in its order, at most
// `capacity` stored ones plus, in insert state, the pending new record at `cur`. In
// edit state buf[cur] holds the edited values and `original` the record as read.
struct TDataSet::Impl {
  TDataSetState state = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<TDataSource*> sources;
  std::vector<engine::Record> buf;
  int cur = -1;  // -1: the window is empty
  engine::Record original;
  bool modified = false;
  std::size_t capacity = 1;
  bool updating = false;
  // What the reads told of the records beyond the window's first and last stored
  // records: unknown (nothing: asked when needed), none, or some, with the nearest
  // one when a read brought it along (then the more flag is true).
  mutable std::optional<bool> moreBefore, moreAfter;
  mutable std::optional<engine::Record> behind, ahead;
  mutable std::uint64_t fetched = 0;
  mutable std::uint64_t reads = 0;
  // The links being told, one list per depth of nested notifications (a link's hook
  // may move the data set), kept from one notification to the next so that telling
  // them allocates nothing. A deque: a deeper list never moves a shallower one.
  std::deque<std::vector<TDataLink*>> telling;
  std::size_t depth = 0;

  bool Editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
  int Size() const { return static_cast<int>(buf.size()); }
  void EdgesUnknown() { moreBefore.reset(), moreAfter.reset(), behind.reset(), ahead.reset(); }
};

}  // namespace data
