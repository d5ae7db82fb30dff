// The inside of a TDataSet, shared by the files that implement it: the state machine's
// state, the fields, the data sources that show it and its window of records. Not for
// use elsewhere.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "data/DataSet.h"
#include "data/Field.h"
#include "data/RecordWindow.h"

namespace data {

struct TDataSet::Impl {
  // The window reads through the data set's storage hooks.
  struct Storage final : RecordStorage {
    explicit Storage(TDataSet& d) : dataSet(d) {}
    std::vector<engine::Record> First(std::size_t n) override { return dataSet.DoFirst(n); }
    std::vector<engine::Record> Last(std::size_t n) override { return dataSet.DoLast(n); }
    std::vector<engine::Record> After(const engine::Record& from, std::size_t n) override {
      return dataSet.DoAfter(from, n);
    }
    std::vector<engine::Record> Before(const engine::Record& from, std::size_t n) override {
      return dataSet.DoBefore(from, n);
    }
    Both Around(const engine::Record& from, std::size_t before, std::size_t after) override {
      return dataSet.DoAround(from, before, after);
    }
    std::optional<engine::Record> Refind(const engine::Record& record) override { return dataSet.DoRefind(record); }
    bool InRange(const engine::Record& record) override { return dataSet.DoInRange(record); }
    std::optional<std::int64_t> Count() override { return dataSet.DoCount(); }
    std::optional<engine::Record> AtRank(std::int64_t rank) override { return dataSet.DoAtRank(rank); }
    std::optional<std::int64_t> RankOf(const engine::Record& record) override { return dataSet.DoRankOf(record); }
    bool TrustsKnownEnds() override { return dataSet.DoTrustsKnownEnds(); }
    void PlacesWanted() override { dataSet.DoPlacesWanted(); }
    std::optional<int> Order(const engine::Record& a, const engine::Record& b) override { return dataSet.DoOrder(a, b); }
    Ends WithEnds(bool first, bool last, std::size_t n, const std::function<void()>& read) override {
      TDataSet::Ends ends = dataSet.DoWithEnds(first, last, n, read);
      return {std::move(ends.first), std::move(ends.last)};
    }
    TDataSet& dataSet;
  };

  explicit Impl(TDataSet& owner) : storage(owner), window(storage) {}

  TDataSetState state = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<TDataSource*> sources;  // kept by TDataSource::SetDataSet alone
  // In edit and insert state the current record's values as the user changes them; the
  // window holds the record as stored (in edit state, the comparison base of the update).
  engine::Values pending;
  bool modified = false;
  bool updating = false;
  bool changeSeen = false;  // a change not yet read into the window: another writer's, or a write whose read failed
  bool stale = false;       // a write was refused: the current record is read again at Cancel
  bool unread = false;      // the window could not be read for the storage's range: no rows until a read succeeds
  Storage storage;
  RecordWindow window;
  // The links being told, one list per depth of nested notifications (a link's hook
  // may move the data set), kept from one notification to the next so that telling
  // them allocates nothing. A deque: a deeper list never moves a shallower one.
  std::deque<std::vector<TDataLink*>> telling;
  std::size_t depth = 0;

  bool Editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
};

}  // namespace data
