/*
 * Builds, caches and describes the tables that the benchmarks run on. Get looks in the cache
 * folder of a size, calls Build if no "ready" file is there, and then Load reads the facts that
 * Build wrote to "info". Build hands over to BuildOnServer when a server is set; both create the
 * tables by running the admin program as a child process. Restore relies on the row or transaction
 * limits stored at build time, so these must be taken after the last write of the build.
 */
#include "bench/Fixture.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "bench/ChildProcess.h"
#include "bench/TableFile.h"
#include "engine/PgConnection.h"
#include "engine/Sql.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDetailsPerMaster = 10;
// This count is not part of Label, so folders built with another value still pass as ready. Clear
// the cache after changing it.
constexpr std::uint64_t kBigMasterDetails = 10000;

// The first variable that is set and not empty wins. DUOGRID_BENCH_CACHE is used as it stands,
// while XDG_CACHE_HOME=/var/c gives /var/c/duogrid-bench.
fs::path CacheRoot() {
  if (const char* root = std::getenv("DUOGRID_BENCH_CACHE"); root && *root) return root;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return fs::path(cache) / "duogrid-bench";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/tmp") / ".cache" / "duogrid-bench";
}

std::string AdminPath() {
  if (const char* admin = std::getenv("DUOGRID_ADMIN"); admin && *admin) return admin;
  return DUOGRID_ADMIN_PATH;
}

// Throws on any exit code but 0, which stops a build before "ready" is written. With an empty
// schema the child simply inherits the parent's PGOPTIONS, if there is one.
void Admin(const fs::path& config, const std::vector<std::string>& args, const std::string& schema = "") {
  std::vector<std::string> argv{AdminPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::pair<std::string, std::string>> env{{"DUOGRID_ENGINE_CONFIG", config.string()}};
  if (!schema.empty()) env.emplace_back("PGOPTIONS", "-c search_path=" + schema);
  const ChildResult result = RunChild(argv, env);
  if (result.exitCode != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error("failed (" + std::to_string(result.exitCode) + "): " + line + "\n" + result.out);
  }
}

std::vector<std::string> FillArgs(const Fixture& f) {
  std::vector<std::string> fill{"fill", f.alias, "--masters", std::to_string(f.size.masters), "--details-per-master",
                                std::to_string(f.size.detailsPerMaster)};
  if (f.size.bigMasterDetails > 0) {
    fill.push_back("--big-master-details");
    fill.push_back(std::to_string(f.size.bigMasterDetails));
  }
  return fill;
}

std::unique_ptr<engine::PgConnection> Server(const std::string& schema) {
  auto c = engine::PgConnection::Connect({{"host", BenchServer()}, {"dbname", "duogrid"}, {"user", "duogrid"}}, "bench", {});
  c->Exec("SET client_min_messages = warning; SET search_path = " + engine::QuoteIdentifier(schema));
  return c;
}

// Returns the first column of the first row, or "" if there are no rows. A param is sent as $1;
// value must outlive Run, which gets a pointer to it.
std::string One(engine::PgConnection& c, const std::string& sql, const std::string* param = nullptr) {
  const engine::Value value = param ? engine::Value(*param) : std::nullopt;
  engine::PgResult r = param ? c.Run(sql, {&value}) : c.Exec(sql);
  return r.Rows() > 0 ? r.TextOr(0, 0) : "";
}

void BuildOnServer(Fixture& f) {
  const std::string schema = ServerSchema(f.size);
  std::error_code ignored;
  // Removing the old folder also removes any "ready" file, so a build that breaks off from here on
  // is not mistaken for a finished one.
  fs::remove_all(f.folder.parent_path(), ignored);
  fs::create_directories(f.folder.parent_path());
  std::cerr << "building the tables " << f.size.Label() << " on " << BenchServer() << " in " << schema << " ...\n";
  // Connects through public because the size's own schema is dropped and created just below. The
  // connection is replaced by one on the new schema once the tables are filled.
  auto c = Server("public");
  c->Exec("DROP SCHEMA IF EXISTS " + engine::QuoteIdentifier(schema) + " CASCADE; CREATE SCHEMA " +
          engine::QuoteIdentifier(schema));
  Admin(f.config, {"alias", "set", f.alias, "--driver", "postgres", "--host", BenchServer(), "--database", "duogrid",
                   "--user", "duogrid"});
  Admin(f.config, {"demo", f.alias, "--empty"}, schema);
  if (f.size.masters > 0) Admin(f.config, FillArgs(f), schema);
  c = Server(schema);
  // VACUUM cannot run in a transaction block, and several statements sent in one string form one,
  // so each table gets its own Exec.
  for (const char* table : {"\"Main\"", "\"Child\""}) c->Exec(std::string("VACUUM ANALYZE ") + table);  // index-only skips
  const std::string bigMaster = One(*c, "SELECT \"C_Name\" FROM \"Child\" GROUP BY 1 ORDER BY count(*) DESC LIMIT 1");
  // txid_current counts on past 32 bits while xmin holds only the low 32, so the remainder makes
  // them comparable: 4294967396 becomes 100. Restore deletes rows with a higher xmin, so this is
  // read after the fill.
  const std::string xid = One(*c, "SELECT txid_current() % 4294967296");
  std::ofstream info(f.folder.parent_path() / "info");
  info << "mainMaxRowid=" << xid << "\nchildMaxRowid=" << xid << '\n'
       << "masterRows=" << One(*c, "SELECT count(*) FROM \"Main\"") << '\n'
       << "detailRows=" << One(*c, "SELECT count(*) FROM \"Child\"") << '\n'
       << "firstMaster=" << One(*c, "SELECT \"M_Name\" FROM \"Main\" ORDER BY 1 LIMIT 1") << '\n'
       << "lastMaster=" << One(*c, "SELECT \"M_Name\" FROM \"Main\" ORDER BY 1 DESC LIMIT 1") << '\n'
       << "bigMaster=" << One(*c, "SELECT \"M_Name\" FROM \"Main\" WHERE \"M_Name\" = $1", &bigMaster) << '\n'
       << "bigMasterRows=" << One(*c, "SELECT count(*) FROM \"Child\" WHERE \"C_Name\" = $1", &bigMaster) << '\n'
       << "bigMasterRow=" << One(*c, "SELECT count(*) FROM \"Main\" WHERE \"M_Name\" < $1", &bigMaster) << '\n';
  info.close();
  std::ofstream(f.folder.parent_path() / "ready") << f.size.Label() << '\n';
}

void Build(Fixture& f) {
  if (!BenchServer().empty()) return BuildOnServer(f);
  std::error_code ignored;
  fs::remove_all(f.folder.parent_path(), ignored);
  fs::create_directories(f.folder);
  std::cerr << "building the tables " << f.size.Label() << " in " << f.folder.parent_path() << " ...\n";
  Admin(f.config, {"alias", "set", f.alias, "--path", f.folder.string()});
  Admin(f.config, {"demo", f.alias, "--empty"});
  if (f.size.masters > 0) {
    std::vector<std::string> fill{"fill", f.alias, "--masters", std::to_string(f.size.masters),
                                  "--details-per-master", std::to_string(f.size.detailsPerMaster)};
    if (f.size.bigMasterDetails > 0) {
      fill.push_back("--big-master-details");
      fill.push_back(std::to_string(f.size.bigMasterDetails));
    }
    Admin(f.config, fill);
  }

  // Facts the benchmarks need, taken once here: counting is O(n), never done while measuring.
  TableFile main(f.folder / "Main.db");
  TableFile child(f.folder / "Child.db");
  // Lines may spell a master's name in different cases, so they are grouped without regard to
  // case. The query after this one fetches the spelling used in Main, which the benchmarks compare
  // exactly.
  const std::string bigGroup =
      child.Text("SELECT C_Name FROM Child GROUP BY C_Name COLLATE NOCASE ORDER BY count(*) DESC LIMIT 1");
  const std::string bigMaster = main.Text("SELECT M_Name FROM Main WHERE M_Name = ?1 COLLATE NOCASE", &bigGroup);
  std::ofstream info(f.folder.parent_path() / "info");
  // The highest rowids as built; Restore removes the rows that come after them.
  info << "mainMaxRowid=" << main.MaxRowid("Main") << '\n'
       << "childMaxRowid=" << child.MaxRowid("Child") << '\n'
       << "masterRows=" << main.Integer("SELECT count(*) FROM Main") << '\n'
       << "detailRows=" << child.Integer("SELECT count(*) FROM Child") << '\n'
       << "firstMaster=" << main.Text("SELECT M_Name FROM Main ORDER BY M_Name LIMIT 1") << '\n'
       << "lastMaster=" << main.Text("SELECT M_Name FROM Main ORDER BY M_Name DESC LIMIT 1") << '\n'
       << "bigMaster=" << bigMaster << '\n'
       << "bigMasterRows=" << child.Integer("SELECT count(*) FROM Child WHERE C_Name = ?1 COLLATE NOCASE", &bigMaster)
       << '\n'
       << "bigMasterRow=" << main.Integer("SELECT count(*) FROM Main WHERE M_Name < ?1", &bigMaster) << '\n';
  info.close();
  // Written last, once "info" is closed, because its presence alone tells Get that the folder is
  // complete.
  std::ofstream(f.folder.parent_path() / "ready") << f.size.Label() << '\n';
}

void Load(Fixture& f) {
  std::ifstream info(f.folder.parent_path() / "info");
  std::map<std::string, std::string> values;
  // Splits at the first "=", so a name that contains one stays whole: "firstMaster=a=b" gives
  // "a=b". A missing key makes at() throw below.
  for (std::string line; std::getline(info, line);)
    if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  f.mainMaxRowid = std::stoll(values.at("mainMaxRowid"));
  f.childMaxRowid = std::stoll(values.at("childMaxRowid"));
  f.masterRows = std::stoll(values.at("masterRows"));
  f.detailRows = std::stoll(values.at("detailRows"));
  f.firstMaster = values.at("firstMaster");
  f.lastMaster = values.at("lastMaster");
  f.bigMaster = values.at("bigMaster");
  f.bigMasterRows = std::stoll(values.at("bigMasterRows"));
  f.bigMasterRow = std::stoll(values.at("bigMasterRow"));
}

}  // namespace

std::string ServerSchema(const TableSize& size) { return "bench_" + size.Label(); }

std::string TableSize::Label() const {
  return std::to_string(masters) + "x" + std::to_string(detailsPerMaster);
}

TableSize SizeFor(std::uint64_t masters) { return {masters, kDetailsPerMaster, kBigMasterDetails}; }
TableSize EmptySize() { return {0, 0, 0}; }

std::vector<TableSize> SelectedSizes() {
  std::vector<TableSize> sizes;
  const char* selected = std::getenv("DUOGRID_BENCH_SIZES");
  std::stringstream list(selected && *selected ? selected : "1000,100000,1000000");
  // Empty items are skipped, so "1000,,5000" gives two sizes. Text that does not start with a
  // number makes stoull throw.
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) sizes.push_back(SizeFor(std::stoull(item)));
  return sizes;
}

const Fixture& Fixture::Get(const TableSize& size) {
  static std::map<std::string, std::unique_ptr<Fixture>> fixtures;
  // The slot is filled only after Build and Load succeed. If either throws it stays null, and the
  // next call tries again.
  std::unique_ptr<Fixture>& slot = fixtures[size.Label()];
  if (!slot) {
    auto f = std::make_unique<Fixture>();
    f->size = size;
    // The "server-" prefix keeps the facts of server tables apart from those of SQLite files of
    // the same size.
    const fs::path root = CacheRoot() / ((BenchServer().empty() ? "" : "server-") + size.Label());
    f->folder = root / "DB";
    f->config = root / "engine.conf";
    if (!fs::exists(root / "ready")) Build(*f);
    Load(*f);
    slot = std::move(f);
  }
  return *slot;
}

void Fixture::Restore() const {
  if (!BenchServer().empty()) {  // what transactions after the build wrote
    auto c = Server(ServerSchema(size));
    // One limit serves both tables here, since the build stores the same transaction id for each.
    // Only added rows are undone; an update or delete of a built row would not be reversed.
    const std::string after = " WHERE xmin::text::bigint > " + std::to_string(mainMaxRowid);
    c->Exec("DELETE FROM \"Child\"" + after + "; DELETE FROM \"Main\"" + after);
    return;
  }
  TableFile(folder / "Main.db").DeleteAfter("Main", mainMaxRowid);
  TableFile(folder / "Child.db").DeleteAfter("Child", childMaxRowid);
}

void Fixture::UseConfig() const {
  ::setenv("DUOGRID_ENGINE_CONFIG", config.c_str(), 1);
  // Both variables hold for the whole process and for children started later, and a call on
  // another fixture replaces them. They must be set before the engine connects, as PGOPTIONS is
  // read at that moment.
  if (!BenchServer().empty()) ::setenv("PGOPTIONS", ("-c search_path=" + ServerSchema(size)).c_str(), 1);
}

}  // namespace bench
