// The drivers' access to a RowId's contents (and that of the test fakes that stand in for
// a driver). Nothing in the data layer or above includes it: there a record's identity is
// only compared.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/RowId.h"

namespace engine {

struct RowIdAccess {
  // `storage`: SQLite's storage class of each value as read, one per field, or none.
  static RowId Make(std::int64_t number, std::vector<std::uint8_t> storage = {}) {
    RowId id;
    id.number_ = number;
    id.storage_ = std::move(storage);
    return id;
  }
  static std::int64_t Number(const RowId& id) { return id.number_; }
  static const std::vector<std::uint8_t>& Storage(const RowId& id) { return id.storage_; }
};

}  // namespace engine
