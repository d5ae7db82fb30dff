// KeySample: how many records a table holds and every step-th record's key in the order
// of one index, read in the background on a connection and a thread of its own, so that
// a jump finds its place with a seek and a few skips, and a scroll bar a record's rank.
//   waiting [a moment after the table opens, so that the process's start goes first] ->
//   reading -> ready [read] -> reading again [another connection wrote the table (its
//   change counter, polled each second), at most once per ten times the last read's length]
//   any -> stopped [the destructor interrupts the read and joins the thread]
// Latest() never waits for the reading: the lock guards only the hand-over of a pointer.
// No statement runs longer than one count or one skip, so no read stays open for long.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Record.h"

namespace engine {

class Cursor;
class Table;

struct KeySampleData {
  std::uint64_t count = 0;    // the records when they were read
  std::uint64_t step = 1;     // keys[i] is the record at rank i * step (keys[0] the first)
  std::vector<Record> keys;   // only the fields of a position are filled in (Cursor::PositionFields)
  std::uint64_t generation = 0;  // 1 for the first reading, then one more each time
};

class KeySample {
 public:
  // At most maxKeys keys: 4,096 keep the sample under 1 MiB for short keys at any size.
  // `table` must outlive the sample (the worker opens its own reader from it); `open`
  // opens the sampled order on that reader (Cursor::SameOrder), or `indexName` names it.
  KeySample(const Table& table, std::function<std::unique_ptr<Cursor>(Table&)> open, std::size_t maxKeys = 4096);
  KeySample(const Table& table, std::string indexName, std::size_t maxKeys = 4096);
  ~KeySample();
  KeySample(const KeySample&) = delete;
  KeySample& operator=(const KeySample&) = delete;

  std::shared_ptr<const KeySampleData> Latest() const;  // nothing until the first reading is done
  // Blocks until a reading is done or the sampling failed (tests and benchmarks only).
  std::shared_ptr<const KeySampleData> WaitForReady();

 private:
  void Run();
  bool Sleep(std::chrono::milliseconds time);  // false: stopping
  void Read(Table& reader);

  const Table& table_;
  std::function<std::unique_ptr<Cursor>(Table&)> open_;  // the sampled order on the reader
  std::size_t maxKeys_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool failed_ = false;
  Table* reader_ = nullptr;  // the worker's own connection while it is open (to interrupt it)
  std::shared_ptr<const KeySampleData> latest_;
  std::thread worker_;  // last: started once everything above exists
};

}  // namespace engine
