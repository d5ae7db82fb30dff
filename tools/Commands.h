// The commands of duogrid-admin, one function each, called by main once the command
// line is parsed. Each writes its report to stdout and returns the exit code (0 done,
// 1 not done or not ready); failures that stop a command throw AdminError,
// UsageError or engine::EngineError, which main reports on stderr.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace admin {

// What `alias set` writes: a SQLite alias (a folder), or a server alias (libpq's service,
// or host, port, database, user and SSL mode: each as given, the others left out).
struct AliasOptions {
  std::string name;
  std::string driver = "sqlite";  // sqlite or postgres, in any letter case
  std::string folder;
  std::map<std::string, std::string> server;  // by alias key: SERVICE, HOST, PORT, DATABASE, USER, SSLMODE
};
int AliasSet(const AliasOptions& options);
int AliasList(bool namesOnly);
int AliasRemove(const std::string& name);  // the alias and any later section of its name; never its tables

int Demo(const std::string& alias, bool empty);

int Check(const std::string& alias);

struct FillOptions {
  std::uint64_t masters = 0;
  std::uint64_t detailsPerMaster = 10;
  std::uint64_t bigMasterDetails = 0;  // 0: every master has detailsPerMaster lines
  std::uint64_t batchRecords = 250'000;  // names and lines per commit
};
int Fill(const std::string& alias, const FillOptions& options);

// A table's records out to a CSV file and in from one (ExportCommand.cpp, ImportCommand.cpp).
struct ExportOptions {
  std::string table;   // "Main.db"
  std::string output;  // "": standard output
};
int Export(const std::string& alias, const ExportOptions& options);

struct ImportOptions {
  std::string file;
  std::string table;
  bool cut = false;  // a text longer than its field is cut to fit instead of refused
};
int Import(const std::string& alias, const ImportOptions& options);

}  // namespace admin
