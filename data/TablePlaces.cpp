#include "data/TablePlaces.h"

#include <algorithm>

#include "engine/Cursor.h"

namespace data {

using engine::Record;

namespace {
constexpr std::size_t kExactSteps = 50;  // below this many steps a range is counted, not estimated
}  // namespace

TablePlaces::TablePlaces() = default;
TablePlaces::~TablePlaces() = default;

void TablePlaces::Start(const engine::Table& table, const engine::Cursor& order) {
  Stop();
  pending_ = Pending{&table, order.SameOrder()};
}

void TablePlaces::Stop() {
  pending_.reset();
  sample_.reset();
  extent_.reset();
  small_.reset();
  posted_ = 0;
  seen_ = 0;
}

// The sample is read from the first time a place is asked for, so that a table whose
// order is switched a few times while a window is wired up reads it once.
engine::KeySample* TablePlaces::Sample() {
  if (pending_) {
    sample_ = std::make_unique<engine::KeySample>(*pending_->table, std::move(pending_->open));
    pending_.reset();
  }
  return sample_.get();
}

void TablePlaces::Posted(engine::Cursor& cursor, const Record* removed, const Record* added) {
  posted_ += (added ? 1 : 0) - (removed ? 1 : 0);
  small_.reset();
  // Without a range the extent is the sample's count and the posts: made again at no cost.
  if (!extent_ || !cursor.range() || !cursor.ComparesWithoutReads()) {
    extent_.reset();
    return;
  }
  for (const auto& [record, sign] : {std::pair{removed, -1}, std::pair{added, 1}}) {
    if (!record || !cursor.InRange(*record)) continue;
    extent_->count += sign;
    if (extent_->first == extent_->end || cursor.Compare(*record, extent_->data->keys[extent_->first]) < 0)
      extent_->lead += sign;
  }
}

std::uint64_t TablePlaces::Version() const {
  if (!sample_) return 0;  // not asked for yet, or stopped
  std::shared_ptr<const engine::KeySampleData> data = sample_->Latest();
  return data ? data->generation : 0;
}

// The latest sample, with this table's posts counted since it was read (a new one counts them already).
std::shared_ptr<const engine::KeySampleData> TablePlaces::Latest() {
  std::shared_ptr<const engine::KeySampleData> data = sample_->Latest();
  if (!data || data->keys.empty()) return nullptr;
  if (data->generation != postedGeneration_) {
    postedGeneration_ = data->generation;
    posted_ = 0;
    extent_.reset();
  }
  return data;
}

const TablePlaces::Extent* TablePlaces::ExtentOf(engine::Cursor& cursor) {
  if (!Sample() || !cursor.RangeInSql()) return nullptr;
  std::shared_ptr<const engine::KeySampleData> data = Latest();
  if (!data) return nullptr;
  if (!extent_ || extent_->data != data) extent_ = Measure(cursor, std::move(data));
  return &*extent_;
}

std::optional<std::uint64_t> TablePlaces::CountToRead(engine::Cursor& cursor) {
  small_.reset();
  if (!sample_ || !cursor.range() || !cursor.RangeInSql()) return std::nullopt;
  std::shared_ptr<const engine::KeySampleData> data = Latest();
  if (!data || (extent_ && extent_->data == data)) return std::nullopt;
  Extent e = Within(cursor, std::move(data));
  if (e.end - e.first >= kExactSteps) return std::nullopt;
  small_ = std::move(e);
  return kExactSteps * Limit(*small_->data);
}

void TablePlaces::Counted(std::uint64_t count) {
  if (small_) extent_ = Small(std::move(*small_), count);
  small_.reset();
}

std::optional<std::int64_t> TablePlaces::AtLeast(engine::Cursor& cursor) {
  const std::optional<std::int64_t> sampled = SampledAtLeast(cursor);
  if (!sampled && seen_ == 0) return std::nullopt;
  return std::max(sampled.value_or(0), seen_);
}

std::optional<std::int64_t> TablePlaces::SampledAtLeast(engine::Cursor& cursor) {
  if (!sample_ || !cursor.RangeInSql()) return std::nullopt;
  std::shared_ptr<const engine::KeySampleData> data = Latest();
  if (!data) return std::nullopt;
  if (extent_ && extent_->data == data) return extent_->count;
  if (!cursor.range()) return std::max<std::int64_t>(static_cast<std::int64_t>(data->count) + posted_, 0);
  if (!cursor.ComparesWithoutReads()) return std::nullopt;  // each sample placed would ask the server
  const Extent e = Within(cursor, std::move(data));
  if (e.end == e.first) return 0;
  return static_cast<std::int64_t>(e.end - e.first - 1) * static_cast<std::int64_t>(e.data->step) + 1;
}

std::uint64_t TablePlaces::Limit(const engine::KeySampleData& data) { return 2 * data.step + 2; }

// The samples within the range: [first, end) of the sample's keys.
TablePlaces::Extent TablePlaces::Within(engine::Cursor& cursor, std::shared_ptr<const engine::KeySampleData> data) {
  Extent e;
  e.data = std::move(data);
  const auto& keys = e.data->keys;
  auto before = [&](const Record& key) { return cursor.Locate(key) < 0; };
  auto within = [&](const Record& key) { return cursor.Locate(key) <= 0; };
  e.first = static_cast<std::size_t>(std::partition_point(keys.begin(), keys.end(), before) - keys.begin());
  e.end = static_cast<std::size_t>(std::partition_point(keys.begin() + e.first, keys.end(), within) - keys.begin());
  return e;
}

// A small range, counted: every rank from the range's start.
TablePlaces::Extent TablePlaces::Small(Extent e, std::uint64_t count) {
  e.count = static_cast<std::int64_t>(count);
  e.first = e.end;
  e.lead = e.count;
  return e;
}

// Whole table: the sample as read, with this table's posts since. A range: the samples
// within it, the records before the first of them and after the last, counted.
TablePlaces::Extent TablePlaces::Measure(engine::Cursor& cursor, std::shared_ptr<const engine::KeySampleData> data) const {
  if (!cursor.range()) {
    Extent e;
    e.data = std::move(data);
    e.end = e.data->keys.size();
    e.count = std::max<std::int64_t>(static_cast<std::int64_t>(e.data->count) + posted_, 0);
    return e;
  }
  const std::uint64_t limit = Limit(*data);
  Extent e = Within(cursor, std::move(data));
  if (e.end - e.first < kExactSteps) return Small(std::move(e), cursor.CountAfter(nullptr, kExactSteps * limit));
  const auto& keys = e.data->keys;
  const std::int64_t step = static_cast<std::int64_t>(e.data->step);
  e.lead = static_cast<std::int64_t>(cursor.CountBefore(keys[e.first], limit));
  const std::int64_t tail = static_cast<std::int64_t>(cursor.CountAfter(&keys[e.end - 1], limit));
  e.count = e.lead + static_cast<std::int64_t>(e.end - 1 - e.first) * step + 1 + tail;
  return e;
}

std::optional<std::int64_t> TablePlaces::Count(engine::Cursor& cursor) {
  const Extent* e = ExtentOf(cursor);
  if (!e) return std::nullopt;
  return e->count;
}

bool TablePlaces::Exact(engine::Cursor& cursor) {
  const Extent* e = ExtentOf(cursor);
  return e != nullptr && e->data->step == 1 && posted_ == 0;
}

// From the last sample strictly before the rank, a skip of at most about a step.
std::optional<Record> TablePlaces::AtRank(engine::Cursor& cursor, std::int64_t rank) {
  const Extent* e = ExtentOf(cursor);
  if (!e) return std::nullopt;
  const std::int64_t step = static_cast<std::int64_t>(e->data->step);
  if (e->first == e->end || rank <= e->lead) return cursor.Skip(nullptr, static_cast<std::uint64_t>(std::max<std::int64_t>(rank, 0)));
  const std::size_t j = std::min(e->first + static_cast<std::size_t>((rank - e->lead - 1) / step), e->end - 1);
  const std::int64_t at = e->lead + static_cast<std::int64_t>(j - e->first) * step;
  return cursor.Skip(&e->data->keys[j], static_cast<std::uint64_t>(rank - at));
}

// Exact before the first sample and within a small range; between samples, half a step on.
std::optional<std::int64_t> TablePlaces::RankOf(engine::Cursor& cursor, const Record& record) {
  const Extent* e = ExtentOf(cursor);
  if (!e) return std::nullopt;
  const auto& keys = e->data->keys;
  auto atOrBefore = [&](const Record& key) { return cursor.Compare(key, record) <= 0; };
  const std::size_t after = static_cast<std::size_t>(
      std::partition_point(keys.begin() + static_cast<std::ptrdiff_t>(e->first),
                           keys.begin() + static_cast<std::ptrdiff_t>(e->end), atOrBefore) - keys.begin());
  if (after == e->first) return static_cast<std::int64_t>(cursor.CountBefore(record, static_cast<std::uint64_t>(e->lead) + 1));
  const std::int64_t step = static_cast<std::int64_t>(e->data->step);
  const std::size_t j = after - 1;
  const std::int64_t at = e->lead + static_cast<std::int64_t>(j - e->first) * step;
  if (keys[j].id == record.id) return at;
  return std::min(at + (step + 1) / 2, e->count - 1);
}

}  // namespace data
