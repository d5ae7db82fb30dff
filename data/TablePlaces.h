// TablePlaces: ranks in a table's current order and range, from the engine's key sample
// (every step-th key and the count, read in the background) and the cursor's skips and
// counts. Nothing is known until the first sample is ready; a range's extent (its first
// rank and count) is worked out when first asked, from the samples within it and two
// counts of under two steps each, and kept until the range or the sample changes (a post
// of this table moves it along where the cursor tells without a read whether the record
// lies within the range, else drops it). Ranks are exact at the samples and estimated
// between them within half a step; a range of fewer than 50 steps is counted exactly
// instead.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Cursor.h"
#include "engine/KeySample.h"
#include "engine/Record.h"

namespace engine {
class Table;
}

namespace data {

class TablePlaces {
 public:
  TablePlaces();
  ~TablePlaces();

  // A sample of the keys in the cursor's order, read anew in the background from the first
  // time a place is asked for; Stop ends it (before the table closes).
  void Start(const engine::Table& table, const engine::Cursor& order);
  void Stop();
  void Prepare() { Sample(); }  // the sample started now, for places asked later
  void Forget() { extent_.reset(), small_.reset(), seen_ = 0; }  // the range changed
  // This table wrote a record: `removed` as it was read (an update, a delete), `added` as
  // stored (an insert, an update). A range's extent known follows where the cursor tells
  // without a read whether each lies within it and before its first sample.
  void Posted(engine::Cursor& cursor, const engine::Record* removed, const engine::Record* added);
  std::uint64_t Version() const;      // changes with each new sample

  std::optional<std::int64_t> Count(engine::Cursor& cursor);
  // Whether counts and ranks are exact: the sample holds every key, and this table has
  // posted nothing since it was read.
  bool Exact(engine::Cursor& cursor);
  std::optional<engine::Record> AtRank(engine::Cursor& cursor, std::int64_t rank);
  std::optional<std::int64_t> RankOf(engine::Cursor& cursor, const engine::Record& record);

  // The count that places in the range will want, so that it can be read along with
  // another read (nothing: none is wanted, the sample is not ready, or the range needs
  // more than one count): of at most this many records from the range's start. Counted
  // takes what that read found.
  std::optional<std::uint64_t> CountToRead(engine::Cursor& cursor);
  void Counted(std::uint64_t count);
  // How many records the range holds at least, as far as is known without a read (the
  // extent, else the samples within it, or the most one read of it brought: Seen);
  // nothing when neither is known. Others' deletes may make it too many.
  std::optional<std::int64_t> AtLeast(engine::Cursor& cursor);
  void Seen(std::size_t records) { seen_ = std::max(seen_, static_cast<std::int64_t>(records)); }

 private:
  // What is known of the range under the current sample: the samples [first, end) lie
  // within it; `lead` records of the range come before keys[first].
  struct Extent {
    std::shared_ptr<const engine::KeySampleData> data;
    std::size_t first = 0, end = 0;
    std::int64_t lead = 0, count = 0;
  };
  const Extent* ExtentOf(engine::Cursor& cursor);
  std::shared_ptr<const engine::KeySampleData> Latest();  // nothing: no sample (or an empty one) yet
  Extent Measure(engine::Cursor& cursor, std::shared_ptr<const engine::KeySampleData> data) const;
  static Extent Within(engine::Cursor& cursor, std::shared_ptr<const engine::KeySampleData> data);
  static Extent Small(Extent e, std::uint64_t count);
  std::optional<std::int64_t> SampledAtLeast(engine::Cursor& cursor);
  static std::uint64_t Limit(const engine::KeySampleData& data);  // a count of under two steps counts no further

  engine::KeySample* Sample();  // started on first use

  struct Pending {
    const engine::Table* table;
    engine::Cursor::Opener open;
  };
  std::optional<Pending> pending_;  // started, not yet read from
  std::unique_ptr<engine::KeySample> sample_;
  std::optional<Extent> extent_;
  std::optional<Extent> small_;  // a small range's samples, waiting for its count (CountToRead)
  std::int64_t posted_ = 0;  // this table's own posts since the sample was read
  std::int64_t seen_ = 0;    // the most records one read of the range brought since it was set
  std::uint64_t postedGeneration_ = 0;
};

}  // namespace data
