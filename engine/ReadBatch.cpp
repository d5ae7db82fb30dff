/*
 * Queues cursor reads as entries in a list and hands back each entry's index as its ticket. Run
 * first asks the cursors to queue their statements, then runs these together, and finally calls
 * the functions the cursors returned. An exception from a cursor's queueing or from its function
 * is stored in that read's entry, and taking the ticket rethrows it.
 */
#include "engine/ReadBatch.h"

#include <functional>
#include <stdexcept>

#include "engine/BatchStatements.h"
#include "engine/Cursor.h"

namespace engine {

namespace {

BatchRead Asked(Cursor& cursor, BatchRead::Kind kind, const Record* from, std::size_t n, std::uint64_t limit = 0) {
  BatchRead read;
  read.cursor = &cursor;
  read.kind = kind;
  // A copy, so the caller's record may be gone by the time of Run. It stays empty for First, Last
  // and a CountAfter given a null record.
  if (from) read.from = *from;
  read.n = n;
  read.limit = limit;
  return read;
}

}  // namespace

ReadBatch::Ticket ReadBatch::Add(BatchRead read, When when) {
  read.onlyTogether = when == When::OnlyTogether;
  reads_.push_back(std::move(read));
  return reads_.size() - 1;
}

ReadBatch::Ticket ReadBatch::First(Cursor& cursor, std::size_t n, When when) {
  return Add(Asked(cursor, BatchRead::Kind::First, nullptr, n), when);
}
ReadBatch::Ticket ReadBatch::Last(Cursor& cursor, std::size_t n, When when) {
  return Add(Asked(cursor, BatchRead::Kind::Last, nullptr, n), when);
}
ReadBatch::Ticket ReadBatch::After(Cursor& cursor, const Record& from, std::size_t n, When when) {
  return Add(Asked(cursor, BatchRead::Kind::After, &from, n), when);
}
ReadBatch::Ticket ReadBatch::Before(Cursor& cursor, const Record& from, std::size_t n, When when) {
  return Add(Asked(cursor, BatchRead::Kind::Before, &from, n), when);
}
ReadBatch::Ticket ReadBatch::CountAfter(Cursor& cursor, const Record* from, std::uint64_t limit, When when) {
  return Add(Asked(cursor, BatchRead::Kind::CountAfter, from, 0, limit), when);
}

// Every read is queued before any statement runs, so that those on one connection go
// together; then each read puts its tiers' results together.
void ReadBatch::Run() {
  BatchStatements statements;
  std::vector<std::function<void()>> assemble(reads_.size());
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    BatchRead& read = reads_[i];
    // A later Run leaves alone the reads that ran or failed in an earlier one.
    if (read.ran) continue;
    try {
      assemble[i] = read.cursor->Queue(statements, read);
    } catch (...) {
      read.failure = std::current_exception();
      read.ran = true;
    }
  }
  statements.Run();
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    // Empty for a read skipped or failed above; calling an empty std::function would throw.
    if (!assemble[i]) continue;
    try {
      assemble[i]();
    } catch (...) {
      reads_[i].failure = std::current_exception();
      reads_[i].ran = true;
    }
  }
}

BatchRead& ReadBatch::Taken(Ticket ticket) {
  BatchRead& read = reads_.at(ticket);
  if (read.failure) std::rethrow_exception(read.failure);
  if (!read.ran) throw std::logic_error("a read of the batch did not run");
  return read;
}

// The records are moved out, so a ticket gives them once, while Count may be asked again.
std::vector<Record> ReadBatch::Records(Ticket ticket) { return std::move(Taken(ticket).records); }
std::uint64_t ReadBatch::Count(Ticket ticket) { return Taken(ticket).count; }

}  // namespace engine
