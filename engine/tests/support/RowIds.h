// Records with identities a test chooses, and the number a driver's identity holds, for
// the tests and the stand-in storages that play a driver's part (an in-memory table
// above the engine numbers its records as SQLite's rowid would).
#pragma once
#include <cstdint>
#include <utility>

#include "engine/Record.h"
#include "engine/RowIdAccess.h"

namespace engine::testing {

inline RowId IdNumbered(std::int64_t number) { return RowIdAccess::Make(number); }
inline Record RecordNumbered(std::int64_t number, Values values) { return Record{IdNumbered(number), std::move(values)}; }
inline std::int64_t NumberOf(const RowId& id) { return RowIdAccess::Number(id); }
inline std::int64_t NumberOf(const Record& record) { return NumberOf(record.id); }

}  // namespace engine::testing
