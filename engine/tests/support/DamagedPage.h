// A table file damaged as a failing disk or a bad copy damages one: 40 bytes overwritten
// at the start of the table's leaf page that holds a chosen record, past the first pages,
// so that the file opens and its other pages read, and reading that record fails with
// "database disk image is malformed".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine::testing {

// `rowid` counts the table's records in the order they were added (1, 2, ...: a table
// whose rowids have no gaps). Returns the page damaged (its number, 1 = the first).
int DamagePageHolding(const std::filesystem::path& file, const std::string& table, std::int64_t rowid);

}  // namespace engine::testing
