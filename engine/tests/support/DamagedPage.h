// A table file damaged as a failing disk or a bad copy damages one: 40 bytes overwritten
// at the start of the table's leaf page that holds a chosen record, past the first pages,
// so that the file opens and its other pages read, and reading that record fails with
// "database disk image is malformed". Mend puts the bytes back: a page that failed to
// load is read again from the file, so an open connection then reads it as before.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine::testing {

struct DamagedPage {
  std::filesystem::path file;
  int page = 0;  // 1 = the first
  std::int64_t offset = 0;
  std::string original;  // the bytes overwritten
  void Mend() const;
};

// `rowid` counts the table's records in the order they were added (1, 2, ...: a table
// whose rowids have no gaps).
DamagedPage DamagePageHolding(const std::filesystem::path& file, const std::string& table, std::int64_t rowid);

}  // namespace engine::testing
