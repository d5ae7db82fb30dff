#include "engine/KeySample.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "engine/Cursor.h"
#include "engine/Table.h"

namespace engine {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll(1000);
// The process's start (its tables' opening, the first paint) goes first: read at once,
// the sample took a core, the disk and SQLite's shared locks from it (10 ms of 40).
constexpr std::chrono::milliseconds kStartDelay(300);

// The reading must not slow what the user waits for: this thread alone gets the lowest
// CPU priority and the last place in the disk's queue (best effort, not idle, so that
// a busy disk cannot starve it). Linux; where refused, it reads as it is.
void LowerPriority() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, thread, 19);
  constexpr int kWhoProcess = 1, kClassBestEffort = 2, kClassShift = 13, kLowest = 7;
  ::syscall(SYS_ioprio_set, kWhoProcess, thread, (kClassBestEffort << kClassShift) | kLowest);
}
}  // namespace

KeySample::KeySample(const Table& table, std::function<std::unique_ptr<Cursor>(Table&)> open, std::size_t maxKeys)
    : table_(table), open_(std::move(open)), maxKeys_(std::max<std::size_t>(maxKeys, 1)), worker_([this] { Run(); }) {}

KeySample::KeySample(const Table& table, std::string indexName, std::size_t maxKeys)
    : KeySample(table, [name = std::move(indexName)](Table& reader) { return reader.OpenCursor(name); }, maxKeys) {}

KeySample::~KeySample() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (reader_) reader_->Interrupt();
  }
  wake_.notify_all();
  worker_.join();
}

std::shared_ptr<const KeySampleData> KeySample::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

std::shared_ptr<const KeySampleData> KeySample::WaitForReady() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return latest_ || failed_ || stopping_; });
  return latest_;
}

bool KeySample::Sleep(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, time, [this] { return stopping_; });
}

// A failure (the table gone, a lock held for long, the read interrupted) ends the
// sampling: the data set then walks as it does without a sample.
void KeySample::Run() {
  LowerPriority();
  std::unique_ptr<Table> reader;
  try {
    if (!Sleep(kStartDelay)) return;  // stopping: nothing waits for a reading any more
    reader = table_.OpenReader();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      reader_ = reader.get();
    }
    std::int64_t version = reader->ChangeCounter();
    for (;;) {
      const Clock::time_point start = Clock::now();
      Read(*reader);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      const auto interval = std::max(kPoll, 10 * took);
      // Woken each second to look for writes; read again no sooner than `interval`.
      for (auto waited = kPoll;; waited += kPoll) {
        if (!Sleep(kPoll)) break;
        const std::int64_t now = reader->ChangeCounter();
        if (now != version && waited >= interval) {
          version = now;
          break;
        }
      }
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
  } catch (...) {
  }
  {
    std::lock_guard lock(mutex_);
    reader_ = nullptr;  // before the connection closes: the destructor may be interrupting it
    failed_ = true;
  }
  wake_.notify_all();
}

// The count first, then the keys one skip of `step` records apart, each a statement of
// its own.
void KeySample::Read(Table& reader) {
  std::unique_ptr<Cursor> cursor = open_(reader);
  auto data = std::make_shared<KeySampleData>();
  data->count = reader.CountAll();
  data->step = std::max<std::uint64_t>(1, (data->count + maxKeys_ - 1) / maxKeys_);
  const std::vector<std::size_t> keyFields = cursor->PositionFields();
  data->keys.reserve(std::min<std::uint64_t>(maxKeys_, data->count) + 1);
  for (std::optional<Record> key = cursor->Skip(nullptr, 0); key; key = cursor->Skip(&data->keys.back(), data->step)) {
    Record kept{key->id, Values(key->values.size())};
    for (std::size_t field : keyFields) kept.values[field] = std::move(key->values[field]);
    data->keys.push_back(std::move(kept));
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
  data->keys.shrink_to_fit();
  std::lock_guard lock(mutex_);
  data->generation = latest_ ? latest_->generation + 1 : 1;
  latest_ = std::move(data);
  wake_.notify_all();
}

}  // namespace engine
