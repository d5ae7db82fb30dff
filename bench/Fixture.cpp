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

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDetailsPerMaster = 10;
constexpr std::uint64_t kBigMasterDetails = 10000;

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

void Admin(const fs::path& config, const std::vector<std::string>& args) {
  std::vector<std::string> argv{AdminPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildResult result = RunChild(argv, {{"DUOGRID_ENGINE_CONFIG", config.string()}});
  if (result.exitCode != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error("failed (" + std::to_string(result.exitCode) + "): " + line + "\n" + result.out);
  }
}

void Build(Fixture& f) {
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
  const std::string bigGroup =
      child.Text("SELECT C_Name FROM Child GROUP BY C_Name COLLATE NOCASE ORDER BY count(*) DESC LIMIT 1");
  const std::string bigMaster = main.Text("SELECT M_Name FROM Main WHERE M_Name = ?1 COLLATE NOCASE", &bigGroup);
  std::ofstream info(f.folder.parent_path() / "info");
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
  std::ofstream(f.folder.parent_path() / "ready") << f.size.Label() << '\n';
}

void Load(Fixture& f) {
  std::ifstream info(f.folder.parent_path() / "info");
  std::map<std::string, std::string> values;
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

std::string TableSize::Label() const {
  return std::to_string(masters) + "x" + std::to_string(detailsPerMaster);
}

TableSize SizeFor(std::uint64_t masters) { return {masters, kDetailsPerMaster, kBigMasterDetails}; }
TableSize EmptySize() { return {0, 0, 0}; }

std::vector<TableSize> SelectedSizes() {
  std::vector<TableSize> sizes;
  const char* selected = std::getenv("DUOGRID_BENCH_SIZES");
  std::stringstream list(selected && *selected ? selected : "1000,100000,1000000");
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) sizes.push_back(SizeFor(std::stoull(item)));
  return sizes;
}

const Fixture& Fixture::Get(const TableSize& size) {
  static std::map<std::string, std::unique_ptr<Fixture>> fixtures;
  std::unique_ptr<Fixture>& slot = fixtures[size.Label()];
  if (!slot) {
    auto f = std::make_unique<Fixture>();
    f->size = size;
    const fs::path root = CacheRoot() / size.Label();
    f->folder = root / "DB";
    f->config = root / "engine.conf";
    if (!fs::exists(root / "ready")) Build(*f);
    Load(*f);
    slot = std::move(f);
  }
  return *slot;
}

void Fixture::Restore() const {
  TableFile(folder / "Main.db").DeleteAfter("Main", mainMaxRowid);
  TableFile(folder / "Child.db").DeleteAfter("Child", childMaxRowid);
}

void Fixture::UseConfig() const { ::setenv("DUOGRID_ENGINE_CONFIG", config.c_str(), 1); }

}  // namespace bench
