#include "engine/KeysetCursor.h"

#include <algorithm>

#include "engine/RangeCheck.h"
#include "engine/Record.h"
#include "engine/RowIdAccess.h"

namespace engine {

namespace {

Values Prefix(const Values& values, std::size_t n) {
  return Values(values.begin(), values.begin() + static_cast<long>(std::min(n, values.size())));
}

}  // namespace

KeysetCursor::KeysetCursor(std::unique_ptr<CursorReads> reads) : reads_(std::move(reads)) {}
KeysetCursor::~KeysetCursor() = default;

void KeysetCursor::SetRange(std::optional<Range> range) {
  CheckRange(range, reads_->Keys().size(), reads_->TableName(), reads_->Index());
  range_ = std::move(range);
  fixed_.clear();
  if (!range_ || range_->start.empty()) return;
  // Equal values byte for byte are equal under any collation; others the driver compares.
  if (range_->start == range_->end || reads_->SameKey(range_->start, range_->end)) fixed_ = range_->start;
}

int KeysetCursor::Locate(const Values& key, const Record* record) const {
  if (!range_ || range_->start.empty()) return 0;
  const std::size_t n = std::min(key.size(), range_->start.size());
  // Equal text is an equal value, unless the record says how it was stored (a blob is no text).
  const bool typed = record && !RowIdAccess::Storage(record->id).empty();
  if (!fixed_.empty() && !typed && std::equal(key.begin(), key.begin() + static_cast<long>(n), fixed_.begin()))
    return 0;
  return reads_->Locate(key, record, *range_, n);
}

// A read from an end of a range between two values starts at that end's values; any
// other read from an end starts at the end itself (an equality range is in every tier).
std::optional<Position> KeysetCursor::RangeEnd(Direction direction) const {
  if (!GeneralRange()) return std::nullopt;
  return Position{direction == Direction::Forward ? range_->start : range_->end, nullptr, true};
}

Walk KeysetCursor::WalkFrom(const std::optional<Position>& from) const {
  Walk walk{from, fixed_, nullptr, {}};
  if (GeneralRange()) {
    walk.between = &*range_;
    walk.within = [this](const Record& r) { return Locate(KeyOf(r), &r) == 0; };
  }
  return walk;
}

std::vector<TierShape> KeysetCursor::Tiers(Direction direction, const std::optional<Position>& from) const {
  return KeysetTiers(reads_->Keys(), reads_->Unique(), direction, from, fixed_);
}

std::vector<Record> KeysetCursor::Read(Direction direction, const std::optional<Position>& from, std::size_t n) {
  std::vector<Record> out;
  if (n == 0) return out;
  const Walk walk = WalkFrom(from);
  const bool cut = walk.between && !reads_->RangeInSql();
  for (const TierShape& tier : Tiers(direction, from)) {
    for (Record& r : reads_->Page(walk, tier, n - out.size())) {
      // The first record past a range the driver does not filter ends the read.
      if (cut && !walk.within(r)) {
        if (direction == Direction::Backward) std::reverse(out.begin(), out.end());
        return out;
      }
      out.push_back(std::move(r));
    }
    if (out.size() >= n) break;
  }
  if (direction == Direction::Backward) std::reverse(out.begin(), out.end());
  return out;
}

// The record after `skip` others, forwards from `from` tier by tier: a tier that holds
// fewer is counted and passed as a whole.
std::optional<Record> KeysetCursor::SkipOver(const std::optional<Position>& from, std::uint64_t skip) {
  const Walk walk = WalkFrom(from);
  const bool cut = walk.between && !reads_->RangeInSql();
  for (const TierShape& tier : Tiers(Direction::Forward, from)) {
    if (std::optional<Record> r = reads_->Skip(walk, tier, skip)) {
      if (cut && !walk.within(*r)) return std::nullopt;
      return r;
    }
    skip -= reads_->Count(walk, tier, skip);
  }
  return std::nullopt;
}

std::uint64_t KeysetCursor::Count(Direction direction, const std::optional<Position>& from, std::uint64_t limit) {
  const Walk walk = WalkFrom(from);
  std::uint64_t total = 0;
  for (const TierShape& tier : Tiers(direction, from)) {
    if (total >= limit) break;
    total += reads_->Count(walk, tier, limit - total);
  }
  return total;
}

std::vector<Record> KeysetCursor::First(std::size_t n) { return Read(Direction::Forward, RangeEnd(Direction::Forward), n); }
std::vector<Record> KeysetCursor::Last(std::size_t n) { return Read(Direction::Backward, RangeEnd(Direction::Backward), n); }

std::vector<Record> KeysetCursor::After(const Record& from, std::size_t n) {
  const int where = Locate(from);
  if (where < 0) return First(n);
  if (where > 0) return {};
  return Read(Direction::Forward, At(from), n);
}

std::vector<Record> KeysetCursor::Before(const Record& from, std::size_t n) {
  const int where = Locate(from);
  if (where > 0) return Last(n);
  if (where < 0) return {};
  return Read(Direction::Backward, At(from), n);
}

std::vector<Record> KeysetCursor::Seek(const Values& key, std::size_t n) {
  CheckSeekKey(key, reads_->Keys().size(), reads_->TableName(), reads_->Index());
  const int where = Locate(key);
  if (where > 0) return {};
  if (where < 0 || key.empty()) return First(n);
  // A shorter key that the range's start begins with: every record of the range is at or
  // after it, and the tiers from the key alone would not hold the range's later fields.
  if (range_ && key.size() < range_->start.size() &&
      (key == Prefix(range_->start, key.size()) || reads_->SameKey(key, Prefix(range_->start, key.size()))))
    return First(n);
  return Read(Direction::Forward, Position{key, nullptr, true}, n);
}

std::optional<Record> KeysetCursor::Skip(const Record* from, std::uint64_t m) {
  if (!from) return SkipOver(RangeEnd(Direction::Forward), m);
  if (m == 0) return *from;
  const int where = Locate(*from);
  if (where > 0) return std::nullopt;
  if (where < 0) return SkipOver(RangeEnd(Direction::Forward), m - 1);
  return SkipOver(At(*from), m - 1);
}

std::uint64_t KeysetCursor::CountAfter(const Record* from, std::uint64_t limit) {
  if (!from) return Count(Direction::Forward, RangeEnd(Direction::Forward), limit);
  const int where = Locate(*from);
  if (where > 0) return 0;
  if (where < 0) return Count(Direction::Forward, RangeEnd(Direction::Forward), limit);
  return Count(Direction::Forward, At(*from), limit);
}

std::uint64_t KeysetCursor::CountBefore(const Record& from, std::uint64_t limit) {
  const int where = Locate(from);
  if (where < 0) return 0;
  if (where > 0) return Count(Direction::Backward, RangeEnd(Direction::Backward), limit);
  return Count(Direction::Backward, At(from), limit);
}

std::optional<Record> KeysetCursor::Refind(const Record& record) {
  std::optional<Record> found = reads_->Reread(record);
  if (found && !InRange(*found)) return std::nullopt;
  return found;
}

}  // namespace engine
