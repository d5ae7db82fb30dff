// fill: generated names and lines (FillPlan) for trying large tables and for benchmarks.
// Rows go in index order, so each insert appends at the end of every index, 64 to a
// statement. Commits come in batches, so the WAL stays small: each batch commits its
// names before the lines that belong to them, so a fill stopped at any moment (even by
// SIGKILL) leaves no line without its name, only names whose lines are still to come.
// Run again with the same arguments, fill finds where the last one stopped and goes on.
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/AliasConfig.h"
#include "engine/Names.h"
#include "engine/Sql.h"
#include "tools/AdminError.h"
#include "tools/BulkInsert.h"
#include "tools/Commands.h"
#include "tools/DemoTables.h"
#include "tools/FillPlan.h"
#include "tools/NewTableFile.h"
#include "tools/Progress.h"
#include "tools/ServerTables.h"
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

// The plan's names already in Main.db must be its first ones, in order (what a stopped
// fill leaves); any other of them would collide with the names still to come.
std::uint64_t NamesThere(const FillPlan& plan, SqliteFile& main) {
  if (plan.masters() == 0) return 0;
  std::string first, last;
  plan.Name(0, first);
  plan.Name(plan.masters() - 1, last);
  engine::Statement names = main.Prepare("SELECT " + engine::QuoteIdentifier(kMasterField) + " FROM " +
                                         engine::QuoteIdentifier(kMainTable) + " WHERE " +
                                         engine::QuoteIdentifier(kMasterField) + " BETWEEN ?1 AND ?2 ORDER BY 1");
  names.Bind(1, first).Bind(2, last);
  std::uint64_t expected = 0;
  while (main.Step(names)) {
    const std::string name = *names.Text(0);
    const std::optional<std::uint64_t> master = plan.MasterOf(name);
    if (!master) continue;
    if (*master != expected)
      throw AdminError("the name " + name + " is in " + main.file().string() +
                       " already, from another fill; nothing was added (fill tables without these names)");
    ++expected;
  }
  return expected;
}

FillStart FindStart(const FillPlan& plan, SqliteFile& main, SqliteFile& child) {
  FillStart start;
  start.names = NamesThere(plan, main);
  if (start.names == 0 || plan.LinesBefore(plan.masters()) == 0) return start;  // no lines of the plan there
  // Lines are appended in order: the last of the plan's lines tells where they stopped.
  engine::Statement lines = child.Prepare("SELECT " + engine::QuoteIdentifier(kNameField) + ", " +
                                          engine::QuoteIdentifier(kInfoField) + " FROM " +
                                          engine::QuoteIdentifier(kChildTable) + " ORDER BY rowid DESC");
  while (child.Step(lines)) {
    if (lines.IsNull(0) || lines.IsNull(1)) continue;
    if (const auto place = plan.PlaceOf(*lines.Text(0), *lines.Text(1))) {
      if (place->master >= start.names)
        throw AdminError(child.file().string() + " has lines of names that " + main.file().string() +
                         " lacks; nothing was added");
      start.linesMaster = place->master;
      start.linesDone = place->linesDone;
      break;
    }
  }
  return start;
}

// The two open transactions of a fill, committed together every `batch` records: the
// names first, then the lines.
class Batches {
 public:
  Batches(SqliteFile& main, SqliteFile& child, std::uint64_t batch)
      : main_(main), child_(child), batch_(batch),
        names_(main, kMainTable, {kMasterField}), lines_(child, kChildTable, {kNameField, kInfoField}) {
    // In WAL mode NORMAL syncs at each checkpoint, not at each commit: a killed process
    // loses nothing committed, and Finish makes all of it durable.
    for (SqliteFile* file : {&main_, &child_}) {
      file->Exec("PRAGMA synchronous=NORMAL");
      file->Exec("PRAGMA cache_size=-65536");
      file->Exec("BEGIN IMMEDIATE");
    }
  }

  void AddName(const std::string& name) {
    names_.Add({name});
    Count();
  }
  void AddLine(const std::string& name, const std::string& info) {
    lines_.Add({name, info});
    Count();
  }

  void Finish() {
    Commit(false);
    for (SqliteFile* file : {&main_, &child_}) file->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::uint64_t names() const { return names_.rows(); }
  std::uint64_t lines() const { return lines_.rows(); }

 private:
  void Count() {
    if (++pending_ >= batch_) Commit(true);
  }
  void Commit(bool again) {
    names_.Flush();
    main_.Exec("COMMIT");
    lines_.Flush();
    child_.Exec("COMMIT");
    pending_ = 0;
    if (!again) return;
    main_.Exec("BEGIN IMMEDIATE");
    child_.Exec("BEGIN IMMEDIATE");
  }

  SqliteFile& main_;
  SqliteFile& child_;
  std::uint64_t batch_;
  BulkInsert names_;
  BulkInsert lines_;
  std::uint64_t pending_ = 0;
};

struct Added {
  std::uint64_t names = 0;
  std::uint64_t lines = 0;
};

// Appends the plan's records from `start` on; the statements are gone when it returns.
Added Load(const FillPlan& plan, const FillStart& start, SqliteFile& main, SqliteFile& child, std::uint64_t batch) {
  Progress progress("records", plan.Records(), plan.RecordsBefore(start));
  Batches batches(main, child, batch);
  plan.Walk(
      start, [&](const std::string& name) { batches.AddName(name); },
      [&](const std::string& name, const std::string& info) { batches.AddLine(name, info); },
      [&](std::uint64_t done) { progress.Update(done); });
  batches.Finish();
  return {batches.names(), batches.lines()};
}

}  // namespace

int Fill(const std::string& aliasName, const FillOptions& options) {
  const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
  const engine::Alias& alias = config.Resolve(aliasName);
  if (engine::EqualNoCase(alias.driver, engine::kPostgresDriver)) return FillOnServer(alias, options);
  const fs::path folder = alias.path;
  CreateWhenMissing(folder, kMainFile, MainSchema());
  CreateWhenMissing(folder, kChildFile, ChildSchema());
  SqliteFile main(folder / kMainFile, SqliteFile::Mode::ReadWrite);
  SqliteFile child(folder / kChildFile, SqliteFile::Mode::ReadWrite);

  const FillPlan plan(options);
  const FillStart start = FindStart(plan, main, child);
  if (plan.Done(start)) {
    std::cout << plan.DoneText(folder.string()) << '\n';
    return 0;
  }
  if (start.names > 0)
    std::cout << "Going on with the fill that stopped after " << Thousands(start.names) << " of its names\n";
  const Added added = Load(plan, start, main, child, options.batchRecords);
  main.Close();
  child.Close();
  std::cout << "Added " << added.names << " names to " << (folder / kMainFile).string() << " and "
            << added.lines << " lines to " << (folder / kChildFile).string() << '\n';
  return 0;
}

}  // namespace admin
