// The one cursor of every driver: keyset reads over the order's fields and the record's
// identity, within an optional range, over the few reads a driver supplies (CursorReads).
// Here, once: where a record or key lies against the range (before it, a read starts at
// the range's start; after it, nothing), the tiers a read runs, equality ranges held in
// every tier, a range between two values cut at its end, skips and counts tier by tier.
#pragma once
#include <memory>

#include "engine/Cursor.h"
#include "engine/CursorReads.h"

namespace engine {

class KeysetCursor final : public Cursor {
 public:
  explicit KeysetCursor(std::unique_ptr<CursorReads> reads);
  ~KeysetCursor() override;

  const IndexInfo* index() const override { return reads_->Index(); }
  const std::optional<Range>& range() const override { return range_; }
  void SetRange(std::optional<Range> range) override;

  std::vector<Record> First(std::size_t n) override;
  std::vector<Record> Last(std::size_t n) override;
  std::vector<Record> After(const Record& from, std::size_t n) override;
  std::vector<Record> Before(const Record& from, std::size_t n) override;
  std::vector<Record> Seek(const Values& key, std::size_t n) override;
  std::optional<Record> Skip(const Record* from, std::uint64_t m) override;
  std::uint64_t CountAfter(const Record* from, std::uint64_t limit) override;
  std::uint64_t CountBefore(const Record& from, std::uint64_t limit) override;
  bool RangeInSql() const override { return !GeneralRange() || reads_->RangeInSql(); }
  std::optional<Record> Refind(const Record& record) override;

  int Compare(const Record& a, const Record& b) const override { return reads_->Compare(a, b); }
  bool InRange(const Record& record) const override { return Locate(KeyOf(record), &record) == 0; }
  int Locate(const Record& record) const override { return Locate(KeyOf(record), &record); }
  bool ComparesWithoutReads() const override { return reads_->ComparesHere(); }
  std::vector<std::size_t> PositionFields() const override { return reads_->PositionFields(); }
  Opener SameOrder() const override { return reads_->SameOrder(); }
  std::vector<std::string> PreparedSql() const override { return reads_->PreparedSql(); }
  std::function<void()> Queue(BatchStatements& statements, BatchRead& read) override;

 private:
  bool GeneralRange() const { return range_ && fixed_.empty() && !range_->start.empty(); }
  Values KeyOf(const Record& record) const { return KeyValues(reads_->Keys(), record); }
  // <0 before the range, 0 within it, >0 after it; `record`: the one the key is of, if any.
  int Locate(const Values& key, const Record* record = nullptr) const;
  std::optional<Position> At(const Record& record) const { return Position{KeyOf(record), &record, false}; }
  std::optional<Position> RangeEnd(Direction direction) const;  // where a read from an end starts
  Walk WalkFrom(const std::optional<Position>& from) const;
  std::vector<TierShape> Tiers(Direction direction, const std::optional<Position>& from) const;

  // Where a read from `from` (nothing: from the start, or the end when backward) starts,
  // as After, Before and CountAfter place it against the range; nothing: no record to read.
  struct Start {
    Direction direction;
    std::optional<Position> from;
  };
  std::optional<Start> StartOf(Direction direction, const Record* from) const;

  std::vector<Record> Read(Direction direction, const std::optional<Position>& from, std::size_t n);
  // The records of tiers read in order, each asked for the whole n: the first n that lie in the range.
  std::vector<Record> Gather(Direction direction, const Walk& walk, std::vector<std::vector<Record>> tiers, std::size_t n) const;
  std::optional<Record> SkipOver(const std::optional<Position>& from, std::uint64_t skip);
  std::uint64_t Count(Direction direction, const std::optional<Position>& from, std::uint64_t limit);

  std::unique_ptr<CursorReads> reads_;
  std::optional<Range> range_;
  Values fixed_;  // the leading values held equal when the range's start equals its end
};

}  // namespace engine
