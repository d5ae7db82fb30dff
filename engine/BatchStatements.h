// The statements of a batch of reads (ReadBatch), as the drivers' cursors queue them: in
// groups, one per way of running them together (a server connection's pipeline), each run
// once every read is queued. A group with only reads that were asked for only together
// is not run at all: alone it would cost a round trip of its own.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Record.h"

namespace engine {

// What one queued statement of a tier gives: its records, or its count.
struct TierSlot {
  bool ran = false;
  std::vector<Record> rows;
  std::uint64_t count = 0;
  std::exception_ptr failure;
};

class BatchGroup {
 public:
  virtual ~BatchGroup() = default;
  // Runs the group's statements, leaving each result (or the failure) in its slot; never throws.
  virtual void Run() noexcept = 0;
  bool needed = false;  // a read that was asked for in any case is among them
};

class BatchStatements {
 public:
  // The group kept under `key` (a connection), made by `make` the first time.
  template <class Group, class Make>
  Group& GroupOf(const void* key, Make make) {
    for (auto& [k, group] : groups_)
      if (k == key) return static_cast<Group&>(*group);
    groups_.emplace_back(key, make());
    return static_cast<Group&>(*groups_.back().second);
  }
  void Run() noexcept {
    for (auto& [key, group] : groups_)
      if (group->needed) group->Run();
  }

 private:
  std::vector<std::pair<const void*, std::unique_ptr<BatchGroup>>> groups_;
};

}  // namespace engine
