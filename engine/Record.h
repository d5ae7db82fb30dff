// A record as the engine reads it: its values in field order and its identity, which row
// it is as its driver knows it (RowId: opaque above the engine). Only the engine and the
// data layer's own sources include this; headers above name the values (engine/Values.h).
#pragma once
#include "engine/RowId.h"
#include "engine/Values.h"

namespace engine {

struct Record {
  RowId id;
  Values values;  // one per field of the table, in field order

  bool operator==(const Record&) const = default;  // the same row with the same values
};

}  // namespace engine
