// fill on a server: the same generated names and lines as on SQLite (FillPlan), sent with
// COPY, a batch of records to a transaction that holds the batch's names and their
// lines, so a fill stopped at any moment leaves whole batches only. Run again with the
// same arguments, it finds where the last one stopped (its names in order, then its last
// line by the identity C_Id) and goes on. Reads are keyset pages, never a whole result.
#include <iostream>

#include "engine/Sql.h"
#include "tools/AdminError.h"
#include "tools/DemoTables.h"
#include "tools/FillPlan.h"
#include "tools/Progress.h"
#include "tools/ServerTables.h"

namespace admin {

namespace {

using engine::PgConnection;
using engine::QuoteIdentifier;
using engine::Value;

// NamesThere and FindStart stop at a page with fewer rows than this, so 20,000 rows take three
// queries, the last one empty.
constexpr int kPage = 10000;

// Returns the table's quoted, qualified name, and makes the table when the search path has none.
// The table is made in one transaction with the collation its names use, so a failure leaves
// neither behind. `child` must agree with `file`: it picks the statements, while `file` alone is
// looked up.
std::string Ensure(PgConnection& server, const std::string& file, bool child) {
  if (std::string table = ServerTableName(server, file); !table.empty()) return table;
  const std::string schema = TargetSchema(server);
  server.Exec("BEGIN");
  std::vector<std::string> sql = ServerSchema(schema);  // the collation, then both tables
  // Relies on ServerSchema listing the collation first; the rest of that list would make both
  // tables and is not run.
  server.Exec(sql[0]);
  for (const std::string& statement : child ? ServerChildSchema(schema) : ServerMainSchema(schema)) server.Exec(statement);
  server.Exec("COMMIT");
  std::string table = ServerTableName(server, file);
  std::cout << "Created " << table << '\n';
  return table;
}

// Counts the plan's names already in Main, which must be an unbroken run from number 0. Stored
// numbers 0, 1, 2 return 3, the next one to add; 0, 1, 3 throw at 3, where 2 was expected.
std::uint64_t NamesThere(const FillPlan& plan, PgConnection& server, const std::string& main) {
  if (plan.masters() == 0) return 0;
  std::string first, last;
  plan.Name(0, first);
  plan.Name(plan.masters() - 1, last);
  // The bytewise "C" order replaces the column's case-blind one, so that the rows come in the
  // order the plan numbers its names, and the $3 condition pages through that same order.
  const std::string name = QuoteIdentifier(kMasterField) + " COLLATE \"C\"";
  const std::string sql = "SELECT " + QuoteIdentifier(kMasterField) + " FROM " + main + " WHERE " + name +
                          " BETWEEN $1 AND $2 AND " + name + " > $3 ORDER BY " + name + " LIMIT " + std::to_string(kPage);
  std::uint64_t expected = 0;
  Value from = "", low = first, high = last;
  for (;;) {
    engine::PgResult page = server.Run(sql, {&low, &high, &from});
    for (int row = 0; row < page.Rows(); ++row) {
      from = page.Text(row, 0);
      const std::optional<std::uint64_t> master = plan.MasterOf(*from);
      // A name the plan does not make is another record that falls in the range; it is passed
      // over, and `from` has already moved past it.
      if (!master) continue;
      if (*master != expected)
        throw AdminError("the name " + *from + " is in " + main + " already, from another fill; nothing was added");
      ++expected;
    }
    if (page.Rows() < kPage) return expected;
  }
}

// Reads the lines from the highest C_Id down to the first one that belongs to the plan, which
// marks how far the lines got. When none is found, the line position keeps FillStart's defaults.
FillStart FindStart(const FillPlan& plan, PgConnection& server, const std::string& main, const std::string& child) {
  FillStart start;
  start.names = NamesThere(plan, server, main);
  if (start.names == 0 || plan.LinesBefore(plan.masters()) == 0) return start;
  const std::string sql = "SELECT " + QuoteIdentifier(kNameField) + ", " + QuoteIdentifier(kInfoField) + ", " +
                          QuoteIdentifier(kChildIdentity) + " FROM " + child + " WHERE " + QuoteIdentifier(kChildIdentity) +
                          " < $1 ORDER BY " + QuoteIdentifier(kChildIdentity) + " DESC LIMIT " + std::to_string(kPage);
  Value before = std::to_string(INT64_MAX);
  for (;;) {
    engine::PgResult page = server.Run(sql, {&before});
    for (int row = 0; row < page.Rows(); ++row) {
      // Set before any row is skipped, so the next page starts below this one even when none of
      // its rows belong to the plan.
      before = page.Text(row, 2);
      if (page.IsNull(row, 0) || page.IsNull(row, 1)) continue;
      if (const auto place = plan.PlaceOf(*page.Text(row, 0), *page.Text(row, 1))) {
        // Names 0 to start.names - 1 are stored: with 5 names, a line of number 4 fits and one of
        // number 5 has no name.
        if (place->master >= start.names)
          throw AdminError(child + " has lines of names that " + main + " lacks; nothing was added");
        start.linesMaster = place->master;
        start.linesDone = place->linesDone;
        return start;
      }
    }
    if (page.Rows() < kPage) return start;
  }
}

// A batch's names and lines in COPY's text format, sent in one transaction.
class Batches {
 public:
  Batches(PgConnection& server, const std::string& main, const std::string& child, std::uint64_t batch)
      : server_(server), batch_(batch),
        copyNames_("COPY " + main + " (" + QuoteIdentifier(kMasterField) + ") FROM STDIN"),
        copyLines_("COPY " + child + " (" + QuoteIdentifier(kNameField) + ", " + QuoteIdentifier(kInfoField) +
                   ") FROM STDIN") {}
  void AddName(const std::string& name) {
    PgConnection::AppendCopyText(names_, name);
    names_ += '\n';
    ++nameCount_;
    Count();
  }
  void AddLine(const std::string& name, const std::string& info) {
    PgConnection::AppendCopyText(lines_, name);
    lines_ += '\t';
    PgConnection::AppendCopyText(lines_, info);
    lines_ += '\n';
    ++lineCount_;
    Count();
  }
  // Must be called after the last record, since no destructor sends what is still pending.
  void Finish() { Commit(); }
  std::uint64_t names() const { return nameCount_; }
  std::uint64_t lines() const { return lineCount_; }

 private:
  // Names and lines count alike, so a batch may end between a name and its lines; FindStart allows
  // for that by finding the two positions separately.
  void Count() {
    if (++pending_ >= batch_) Commit();
  }
  // The buffers are emptied only after COMMIT. When a statement throws, the transaction is left
  // open and the object must not be used again.
  void Commit() {
    server_.Exec("BEGIN");
    if (!names_.empty()) server_.CopyIn(copyNames_, names_);
    if (!lines_.empty()) server_.CopyIn(copyLines_, lines_);
    server_.Exec("COMMIT");
    names_.clear();
    lines_.clear();
    pending_ = 0;
  }
  PgConnection& server_;
  std::uint64_t batch_;
  std::string copyNames_, copyLines_, names_, lines_;
  std::uint64_t pending_ = 0, nameCount_ = 0, lineCount_ = 0;
};

}  // namespace

// Both tables must exist before FindStart reads them. Once connected, a PgFailure from any step
// leaves here as an AdminError.
int FillOnServer(const engine::Alias& alias, const FillOptions& options) {
  std::unique_ptr<PgConnection> server = ConnectServer(alias);
  try {
    const std::string main = Ensure(*server, kMainFile, false);
    const std::string child = Ensure(*server, kChildFile, true);
    const FillPlan plan(options);
    const FillStart start = FindStart(plan, *server, main, child);
    if (plan.Done(start)) {
      std::cout << plan.DoneText(main + " and " + child) << '\n';
      return 0;
    }
    if (start.names > 0) std::cout << "Going on with the fill that stopped after " << Thousands(start.names) << " of its names\n";
    Progress progress("records", plan.Records(), plan.RecordsBefore(start));
    Batches batches(*server, main, child, options.batchRecords);
    plan.Walk(
        start, [&](const std::string& name) { batches.AddName(name); },
        [&](const std::string& name, const std::string& info) { batches.AddLine(name, info); },
        [&](std::uint64_t done) { progress.Update(done); });
    batches.Finish();
    server->Exec("ANALYZE " + main + "; ANALYZE " + child);  // the planner's figures for the new sizes
    std::cout << "Added " << batches.names() << " names to " << main << " and " << batches.lines() << " lines to "
              << child << '\n';
    return 0;
  } catch (const engine::PgFailure& failure) {
    throw AdminError(ServerText(failure));
  }
}

}  // namespace admin
