#include "engine/KeysetCursor.h"

#include <algorithm>

#include "engine/ReadBatch.h"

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

std::optional<KeysetCursor::Start> KeysetCursor::StartOf(Direction direction, const Record* from) const {
  const int where = from ? Locate(*from) : direction == Direction::Forward ? -1 : 1;
  const bool forward = direction == Direction::Forward;
  if (where == 0) return Start{direction, At(*from)};
  if ((where < 0) != forward) return std::nullopt;  // nothing lies that way within the range
  return Start{direction, RangeEnd(direction)};
}

std::vector<Record> KeysetCursor::Read(Direction direction, const std::optional<Position>& from, std::size_t n) {
  if (n == 0) return {};
  const Walk walk = WalkFrom(from);
  std::vector<std::vector<Record>> tiers;
  std::size_t read = 0;
  for (const TierShape& tier : Tiers(direction, from)) {
    tiers.push_back(reads_->Page(walk, tier, n - read));
    read += tiers.back().size();
    if (read >= n) break;
    // The first record past a range the driver does not filter ends the read.
    if (walk.between && !reads_->RangeInSql() && !tiers.back().empty() && !walk.within(tiers.back().back())) break;
  }
  return Gather(direction, walk, std::move(tiers), n);
}

std::vector<Record> KeysetCursor::Gather(Direction direction, const Walk& walk, std::vector<std::vector<Record>> tiers,
                                         std::size_t n) const {
  std::vector<Record> out;
  const bool cut = walk.between && !reads_->RangeInSql();
  for (std::vector<Record>& tier : tiers) {
    for (Record& r : tier) {
      if (out.size() >= n || (cut && !walk.within(r))) {
        if (direction == Direction::Backward) std::reverse(out.begin(), out.end());
        return out;
      }
      out.push_back(std::move(r));
    }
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
  const std::optional<Start> start = StartOf(Direction::Forward, &from);
  return start ? Read(start->direction, start->from, n) : std::vector<Record>{};
}

std::vector<Record> KeysetCursor::Before(const Record& from, std::size_t n) {
  const std::optional<Start> start = StartOf(Direction::Backward, &from);
  return start ? Read(start->direction, start->from, n) : std::vector<Record>{};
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
  const std::optional<Start> start = StartOf(Direction::Forward, from);
  return start ? Count(start->direction, start->from, limit) : 0;
}

std::uint64_t KeysetCursor::CountBefore(const Record& from, std::uint64_t limit) {
  const std::optional<Start> start = StartOf(Direction::Backward, &from);
  return start ? Count(start->direction, start->from, limit) : 0;
}

// Every tier the read may need is queued at once, each with the whole n (or limit):
// reading them in turn would cost a round trip each. Their records are put together as
// Read does; counts add up to the limit, as tier by tier they would.
std::function<void()> KeysetCursor::Queue(BatchStatements& statements, BatchRead& read) {
  using Kind = BatchRead::Kind;
  const bool counting = read.kind == Kind::CountAfter;
  const Direction direction =
      read.kind == Kind::Last || read.kind == Kind::Before ? Direction::Backward : Direction::Forward;
  const Record* from = read.from ? &*read.from : nullptr;
  if (!reads_->ReadsTogether()) {
    if (read.onlyTogether) return {};
    if (counting) read.count = CountAfter(from, read.limit);
    else if (read.kind == Kind::First) read.records = First(read.n);
    else if (read.kind == Kind::Last) read.records = Last(read.n);
    else read.records = read.kind == Kind::After ? After(*from, read.n) : Before(*from, read.n);
    read.ran = true;
    return {};
  }
  const bool fromAnEnd = read.kind == Kind::First || read.kind == Kind::Last;
  const std::optional<Start> start =
      fromAnEnd ? std::optional<Start>(Start{direction, RangeEnd(direction)}) : StartOf(direction, from);
  const std::uint64_t last = counting ? read.limit : read.n;
  if (!start || last == 0) {
    read.ran = true;
    return {};
  }
  auto slots = std::make_shared<std::vector<TierSlot>>();
  {
    const Walk walk = WalkFrom(start->from);
    std::vector<TierShape> tiers = Tiers(direction, start->from);
    slots->resize(tiers.size());
    for (std::size_t i = 0; i < tiers.size(); ++i) {
      if (counting) tiers[i].read = TierRead::Count;
      reads_->QueueTier(statements, walk, tiers[i], last, read.onlyTogether, (*slots)[i]);
    }
  }
  return [this, slots, &read, direction, counting] {
    for (const TierSlot& slot : *slots) {
      if (slot.failure) std::rethrow_exception(slot.failure);
      if (!slot.ran) return;  // left out: alone it would have cost a round trip of its own
    }
    if (counting) {
      std::uint64_t total = 0;
      for (const TierSlot& slot : *slots) total += slot.count;
      read.count = std::min(total, read.limit);
    } else {
      std::vector<std::vector<Record>> tiers;
      for (TierSlot& slot : *slots) tiers.push_back(std::move(slot.rows));
      // The range is the same as when the read was queued (see ReadBatch.h): so is where it is cut.
      const std::optional<Position> anywhere;
      read.records = Gather(direction, WalkFrom(anywhere), std::move(tiers), read.n);
    }
    read.ran = true;
  };
}

std::optional<Record> KeysetCursor::Refind(const Record& record) {
  std::optional<Record> found = reads_->Reread(record);
  if (found && !InRange(*found)) return std::nullopt;
  return found;
}

}  // namespace engine
