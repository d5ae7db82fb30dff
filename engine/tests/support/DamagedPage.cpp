#include "engine/tests/support/DamagedPage.h"

#include <fstream>
#include <stdexcept>

#include "engine/tests/support/SqlFile.h"

namespace engine::testing {

namespace {

void Overwrite(const std::filesystem::path& file, std::int64_t offset, const std::string& bytes) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(offset);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

DamagedPage DamagePageHolding(const std::filesystem::path& file, const std::string& table, std::int64_t rowid) {
  DamagedPage damaged{file, 0, 0, std::string(40, '\0')};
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
    damaged.page = std::stoi(*rows[0][0]);
    pageSize = std::stoll(*db.Rows("PRAGMA page_size").at(0).at(0));
  }
  if (damaged.page <= 2) throw std::runtime_error("record " + std::to_string(rowid) + " is on one of the first pages");
  damaged.offset = (damaged.page - 1) * pageSize + 2;  // past the page type: the cell count and offsets are nonsense
  std::ifstream in(file, std::ios::binary);
  in.seekg(damaged.offset);
  in.read(damaged.original.data(), static_cast<std::streamsize>(damaged.original.size()));
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Overwrite(file, damaged.offset, std::string(damaged.original.size(), '\xa5'));
  return damaged;
}

void DamagedPage::Mend() const { Overwrite(file, offset, original); }

}  // namespace engine::testing
