// What a driver supplies to the one keyset cursor (KeysetCursor): the order's fields, the
// reads of one tier (a page after or before a key, a skip, a count), a record found again
// by its identity, and how keys compare in the order. The cursor does the range, the
// choice of tiers and the order's edge cases once for every driver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/BatchStatements.h"
#include "engine/Cursor.h"
#include "engine/KeysetQuery.h"

namespace engine {

// What every tier of one read shares: where it starts (nothing: from the start, walking
// in the tier's direction), the equality range's values that every tier holds, and a
// range between two different values when there is one (`between`, else nullptr).
struct Walk {
  const std::optional<Position>& from;
  const Values& fixed;
  const Range* between = nullptr;
  // For a driver that does not filter `between` in its reads: it may stop after the first
  // record this rejects (records come in order: none after it lies in the range). The
  // cursor cuts what lies outside itself.
  std::function<bool(const Record&)> within;
};

class CursorReads {
 public:
  virtual ~CursorReads() = default;

  virtual const std::string& TableName() const = 0;
  virtual const IndexInfo* Index() const = 0;             // nullptr: the identity's order
  virtual const std::vector<KeyField>& Keys() const = 0;  // the order's fields
  virtual bool Unique() const = 0;                        // the order holds each key once
  // Whether a range between two values is a condition of every tier (so skips and counts
  // keep to it too); otherwise a read is cut at its end by the cursor.
  virtual bool RangeInSql() const = 0;

  // One tier of a read (KeysetTiers chose it): at most n of its records, nearest first;
  // the record after `skip` of its records (nothing: it holds no more); how many records
  // it holds, counting no further than `limit`.
  virtual std::vector<Record> Page(const Walk& walk, const TierShape& tier, std::size_t n) = 0;
  virtual std::optional<Record> Skip(const Walk& walk, const TierShape& tier, std::uint64_t skip) = 0;
  virtual std::uint64_t Count(const Walk& walk, const TierShape& tier, std::uint64_t limit) = 0;
  // Whether this driver sends several statements in one round trip: then a batch's reads
  // (ReadBatch) queue every tier they may need at once, each with the whole limit, and
  // QueueTier puts one on `statements`, its result left in `slot` once they have run
  // (`optional`: asked for only together with others). Otherwise reads run one by one.
  virtual bool ReadsTogether() const { return false; }
  virtual void QueueTier(BatchStatements& /*statements*/, const Walk& /*walk*/, const TierShape& /*tier*/,
                         std::uint64_t /*last*/, bool /*optional*/, TierSlot& /*slot*/) {}
  // The record as stored now with the identity of `record`, wherever it lies.
  virtual std::optional<Record> Reread(const Record& record) = 0;

  // The order. SameKey compares keys over as many values as both have; Locate puts the
  // first n values of a key against both ends of a range at once (<0 before it, 0 within,
  // >0 after it), so that a driver that asks its server asks once; `record`, when given,
  // is the record the key is of (its identity may say how its values were stored).
  // Compare breaks ties of keys by the identity.
  virtual bool SameKey(const Values& a, const Values& b) const = 0;
  virtual int Locate(const Values& key, const Record* record, const Range& range, std::size_t n) const = 0;
  virtual int Compare(const Record& a, const Record& b) const = 0;
  virtual bool ComparesHere() const { return true; }  // false: the three above may ask a server

  virtual std::vector<std::size_t> PositionFields() const = 0;
  virtual Cursor::Opener SameOrder() const = 0;
  virtual std::vector<std::string> PreparedSql() const = 0;
};

}  // namespace engine
