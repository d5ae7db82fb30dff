// Fixture: the tables of one benchmark size, built once with duogrid-admin into a cache
// folder and reused by every later run. A folder is used only once its "ready" file is
// written, so an interrupted fill is redone, never half-read. Each fixture has its own
// alias file (DUOGRID_ENGINE_CONFIG) naming the alias DB for its folder of tables.
// With DUOGRID_BENCH_SERVER (a PostgreSQL host or socket folder; database duogrid, user
// duogrid, as bench/run-server starts it) the tables are on that server instead, in a
// schema per size (bench_<size>) that PGOPTIONS puts first in the search path.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct TableSize {
  std::uint64_t masters = 0;           // 0: both tables empty
  std::uint64_t detailsPerMaster = 0;
  std::uint64_t bigMasterDetails = 0;  // one master with this many details (0: none)
  std::string Label() const;           // "1000x10", the cache folder's name
};

// The sizes to run: DUOGRID_BENCH_SIZES (masters, comma-separated: "1000,100000") or
// 1,000 / 100,000 / 1,000,000 masters, each with ten details and one master with 10,000.
std::vector<TableSize> SelectedSizes();
TableSize SizeFor(std::uint64_t masters);  // ten details each, one master with 10,000
TableSize EmptySize();

// The server the tables are on ("" for SQLite files), and the schema of a size there.
// Inline: the start-up child builds the Qt way's window without the rest of this file.
inline std::string BenchServer() {
  const char* server = std::getenv("DUOGRID_BENCH_SERVER");
  return server ? server : "";
}
std::string ServerSchema(const TableSize& size);

struct Fixture {
  TableSize size;
  std::filesystem::path folder;  // the alias DB: Main.db and Child.db
  std::filesystem::path config;  // its alias file
  std::string alias = "DB";
  std::int64_t masterRows = 0;
  std::int64_t detailRows = 0;
  std::string firstMaster, lastMaster;
  std::string bigMaster;  // the master with the most details
  std::int64_t bigMasterRows = 0;
  std::int64_t bigMasterRow = 0;  // its position in the master's order, from 0
  std::int64_t mainMaxRowid = 0, childMaxRowid = 0;  // as built (on a server: the last transaction id)

  // Builds the tables on first use (minutes for the largest size), once per process.
  static const Fixture& Get(const TableSize& size);
  // Removes whatever a benchmark appended, so every run sees the tables as built.
  void Restore() const;
  // Points this process's engine at the fixture's alias file.
  void UseConfig() const;
};

}  // namespace bench
