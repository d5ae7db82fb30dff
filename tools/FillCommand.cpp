// fill: generated names and lines for trying large tables and for benchmarks. Every
// name is unique (also without regard to case); every fourth master's last line
// carries its name in capitals, which only the NOCASE index matches; the master in
// the middle may get a great many lines. Rows go in index order, so each insert
// appends at the end of every index; one transaction per file, durable on return.
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/AliasConfig.h"
#include "tools/AdminError.h"
#include "tools/Commands.h"
#include "tools/DemoTables.h"
#include "tools/NameGenerator.h"
#include "tools/NewTableFile.h"
#include "tools/SqliteFile.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

void CreateWhenMissing(const fs::path& folder, const std::string& file, const std::vector<std::string>& schema) {
  std::error_code error;
  if (fs::exists(folder / file, error)) return;
  NewTableFile table(folder, file, schema);
  table.Publish();
  std::cout << "Created " << table.target().string() << '\n';
}

// In WAL mode a single transaction with synchronous=FULL syncs once, at its commit
// (pages the cache spills into the WAL are not synced), so the load keeps FULL and the
// records are on disk when fill returns. A larger cache helps the index inserts.
void StartLoad(SqliteFile& db) {
  db.Exec("PRAGMA synchronous=FULL");
  db.Exec("PRAGMA cache_size=-65536");
  db.Exec("BEGIN IMMEDIATE");
}

void FinishLoad(SqliteFile& db) {
  db.Exec("COMMIT");
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void ToUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace

int Fill(const std::string& aliasName, const FillOptions& options) {
  const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
  const fs::path folder = config.Resolve(aliasName).path;
  CreateWhenMissing(folder, kMainFile, MainSchema());
  CreateWhenMissing(folder, kChildFile, ChildSchema());

  SqliteFile main(folder / kMainFile, SqliteFile::Mode::ReadWrite);
  SqliteFile child(folder / kChildFile, SqliteFile::Mode::ReadWrite);
  StartLoad(main);
  StartLoad(child);

  const NameGenerator names(options.masters);
  const std::uint64_t big = options.bigMasterDetails > 0 ? options.masters / 2 : options.masters;
  std::uint64_t details = 0;
  {
    SqliteFile::Statement insertMaster = main.Prepare(InsertMasterSql());
    SqliteFile::Statement insertDetail = child.Prepare(InsertDetailSql());
    std::string name, lineName, info;
    for (std::uint64_t i = 0; i < options.masters; ++i) {
      names.Name(i, name);
      insertMaster.BindText(1, name);
      try {
        insertMaster.Step();
      } catch (const AdminError& error) {
        if (std::string(error.what()).find("UNIQUE") == std::string::npos) throw;
        throw AdminError(std::string(error.what()) + ": the name " + name +
                         " is there already; nothing was added (fill empty tables)");
      }
      insertMaster.Reset();

      const std::uint64_t lines = i == big ? options.bigMasterDetails : options.detailsPerMaster;
      for (std::uint64_t j = 0; j < lines; ++j) {
        lineName = name;
        if (i % 4 == 1 && j + 1 == lines) ToUpper(lineName);
        info = "Line " + std::to_string(j + 1) + " of " + name;
        insertDetail.BindText(1, lineName);
        insertDetail.BindText(2, info);
        insertDetail.Step();
        insertDetail.Reset();
      }
      details += lines;
    }
  }
  FinishLoad(child);
  FinishLoad(main);
  main.Close();
  child.Close();
  std::cout << "Added " << options.masters << " names to " << (folder / kMainFile).string() << " and " << details
            << " lines to " << (folder / kChildFile).string() << '\n';
  return 0;
}

}  // namespace admin
