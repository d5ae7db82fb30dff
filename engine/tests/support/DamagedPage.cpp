#include "engine/tests/support/DamagedPage.h"

#include <fstream>
#include <stdexcept>

#include "engine/tests/support/SqlFile.h"

namespace engine::testing {

int DamagePageHolding(const std::filesystem::path& file, const std::string& table, std::int64_t rowid) {
  int page = 0;
  std::int64_t pageSize = 0;
  {
    SqlFile db(file);
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // every page in the file itself
    // The leaves in key order, each with how many records it and those before it hold.
    const auto rows = db.Rows(
        "SELECT pageno FROM (SELECT pageno, sum(ncell) OVER (ORDER BY path) AS upto FROM dbstat "
        "WHERE name = ?1 AND pagetype = 'leaf') WHERE upto >= CAST(?2 AS INTEGER) LIMIT 1",
        {table, std::to_string(rowid)});
    if (rows.empty() || !rows[0][0]) throw std::runtime_error("no leaf page holds record " + std::to_string(rowid));
    page = std::stoi(*rows[0][0]);
    pageSize = std::stoll(*db.Rows("PRAGMA page_size").at(0).at(0));
  }
  if (page <= 2) throw std::runtime_error("record " + std::to_string(rowid) + " is on one of the first pages");
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp((page - 1) * pageSize + 2);  // past the page type: the cell count and offsets are nonsense
  out << std::string(40, '\xa5');
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return page;
}

}  // namespace engine::testing
