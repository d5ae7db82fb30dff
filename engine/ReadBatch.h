// Reads of one or more cursors that do not wait for one another's results, run together:
// a server sends the statements of those on one connection in one round trip, SQLite runs
// them one after the other. A read may also be asked for only if it goes with others
// (OnlyTogether): where it would cost a round trip of its own (SQLite, or a server
// connection no other read of the batch uses) it is left out, and the caller reads it
// when it must. Queue the reads, Run once, then take each result by its ticket; a read
// that failed throws its own error when taken, and the others keep theirs. The cursors
// must not change (range, order) between queueing and Run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

#include "engine/Record.h"

namespace engine {

class Cursor;

// One read of a batch: what is asked (as the cursor's call of the same name) and, after
// the batch ran, what it gave.
struct BatchRead {
  enum class Kind : std::uint8_t { First, Last, After, Before, CountAfter };
  Cursor* cursor = nullptr;
  Kind kind = Kind::First;
  std::optional<Record> from;  // After, Before; CountAfter from a record
  std::size_t n = 0;           // the records to read
  std::uint64_t limit = 0;     // CountAfter: counting no further
  bool onlyTogether = false;

  bool ran = false;  // left out (only together, and alone), or not run yet
  std::vector<Record> records;
  std::uint64_t count = 0;
  std::exception_ptr failure;
};

class ReadBatch {
 public:
  using Ticket = std::size_t;
  enum class When : std::uint8_t { Always, OnlyTogether };

  Ticket First(Cursor& cursor, std::size_t n, When when = When::Always);
  Ticket Last(Cursor& cursor, std::size_t n, When when = When::Always);
  Ticket After(Cursor& cursor, const Record& from, std::size_t n, When when = When::Always);
  Ticket Before(Cursor& cursor, const Record& from, std::size_t n, When when = When::Always);
  Ticket CountAfter(Cursor& cursor, const Record* from, std::uint64_t limit, When when = When::Always);

  // Runs every read queued; a failure stays with its read.
  void Run();
  // Whether the read ran (an OnlyTogether read may have been left out).
  bool Ran(Ticket ticket) const { return reads_[ticket].ran; }
  // The read's result; throws the read's failure, or std::logic_error when it did not run.
  std::vector<Record> Records(Ticket ticket);
  std::uint64_t Count(Ticket ticket);

 private:
  Ticket Add(BatchRead read, When when);
  BatchRead& Taken(Ticket ticket);

  std::deque<BatchRead> reads_;  // a deque: a read stays where it is while others are added
};

}  // namespace engine
