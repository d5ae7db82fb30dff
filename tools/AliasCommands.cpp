// alias set / alias list / alias remove: the engine's alias file, read and written through
// engine::AliasConfig so that the tool and the program agree on its format. A server
// alias holds libpq's settings and never a password.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <system_error>

#include "engine/AliasConfig.h"
#include "engine/Names.h"
#include "engine/PgDriver.h"
#include "tools/AdminError.h"
#include "tools/Commands.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// What the alias file cannot hold so that the program reads it back exactly.
void CheckAliasName(const std::string& name) {
  if (std::string problem = engine::AliasConfig::NameProblem(name); !problem.empty())
    throw UsageError("cannot use the alias name '" + name + "': " + problem);
}

void CheckFolderText(const std::string& folder) {
  if (std::string problem = engine::AliasConfig::ValueProblem("PATH", folder); !problem.empty())
    throw UsageError("cannot use the folder '" + folder + "': " + problem);
}

fs::path AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) throw UsageError("the folder must not be empty");
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error).lexically_normal();
  if (error) throw AdminError(folder + ": " + error.message());
  if (!absolute.has_filename() && absolute != absolute.root_path())
    absolute = absolute.parent_path();  // drop the trailing separator
  return absolute;
}

void MakeFolder(const fs::path& absolute) {
  std::error_code error;
  fs::create_directories(absolute, error);
  if (error || !fs::is_directory(absolute))
    throw AdminError("cannot create the folder " + absolute.string() + (error ? ": " + error.message() : ": not a folder"));
}

// The server settings given, each checked as the alias file must hold it.
std::map<std::string, std::string> ServerSettings(const AliasOptions& options) {
  std::map<std::string, std::string> given;
  for (const auto& [key, value] : options.server) {
    if (value.empty()) continue;
    if (std::string problem = engine::AliasConfig::ValueProblem(key, value); !problem.empty())
      throw UsageError("cannot use '" + value + "': " + problem);
    given[key] = value;
  }
  for (const auto& [key, value] : given)
    if (std::string problem = engine::AliasConfig::ServerValueProblem(key, value); !problem.empty()) throw UsageError(problem);
  return given;
}

void MakeConfigFolder(const fs::path& file) {
  std::error_code error;
  if (file.has_parent_path() && !fs::exists(file.parent_path())) {
    fs::create_directories(file.parent_path(), error);
    if (error) throw AdminError("cannot create the folder " + file.parent_path().string() + ": " + error.message());
    ::chmod(file.parent_path().c_str(), 0700);  // the alias file says where the user's data is
  }
}

// "SERVICE=x" or "HOST=h PORT=p ...": what a server alias names, as `alias list` shows it.
std::string ServerPlace(const engine::Alias& alias) {
  std::string place;
  for (const auto& [key, keyword] : engine::kServerKeys)
    if (auto it = alias.params.find(key); it != alias.params.end()) {
      if (!place.empty()) place += ' ';
      place += std::string(key) + "=" + it->second;
    }
  return place.empty() ? "(libpq's defaults)" : place;
}

}  // namespace

int AliasSet(const AliasOptions& options) {
  CheckAliasName(options.name);
  const bool server = engine::EqualNoCase(options.driver, engine::kPostgresDriver);
  if (!server && !engine::EqualNoCase(options.driver, engine::kSqliteDriver))
    throw UsageError("the driver must be sqlite or postgres, not '" + options.driver + "'");
  const std::map<std::string, std::string> settings = ServerSettings(options);
  if (server && !options.folder.empty()) throw UsageError("--path names a SQLite folder: a postgres alias has none");
  if (!server && !settings.empty()) throw UsageError("--service, --host and the like need --driver postgres");
  if (!server && options.folder.empty()) throw UsageError("a SQLite alias needs --path DIR, the folder of its tables");
  fs::path path;
  if (!server) {
    path = AbsoluteFolder(options.folder);
    CheckFolderText(path.string());
  }

  // Read first: a file that cannot be read must stop us before anything is made.
  const fs::path file = engine::AliasConfig::DefaultPath();
  engine::AliasConfig config = engine::AliasConfig::Load(file);
  if (!server) MakeFolder(path);
  MakeConfigFolder(file);
  // An alias of the same name in another letter case is the same alias: it is updated
  // and keeps its spelling and any other settings it has, but none of the other driver's.
  engine::Alias alias;
  if (const engine::Alias* existing = config.Find(options.name)) alias = *existing;
  else alias.name = options.name;
  alias.driver = server ? engine::kPostgresDriver : engine::kSqliteDriver;
  alias.path = path;
  alias.params.erase("PATH");
  for (const engine::ServerKey& key : engine::kServerKeys) alias.params.erase(key.key);
  for (const auto& [key, value] : settings) alias.params[key] = value;
  config.Set(alias);  // also writes DRIVER and PATH into the alias's settings
  config.Save();

  const engine::Alias& written = *config.Find(options.name);
  std::cout << "Alias " << written.name << ": " << written.driver << ", "
            << (server ? ServerPlace(written) : path.string()) << " (in " << file.string() << ")\n";
  return 0;
}

int AliasRemove(const std::string& name) {
  const fs::path file = engine::AliasConfig::DefaultPath();
  engine::AliasConfig config = engine::AliasConfig::Load(file);
  const engine::Alias* alias = config.Find(name);
  if (!alias) throw AdminError("there is no alias " + name + " in " + file.string() + "; nothing was changed");
  const std::string written = alias->name;
  const std::string kept = engine::EqualNoCase(alias->driver, engine::kPostgresDriver)
                               ? "its database is left as it is"
                               : "its tables in " + alias->path.string() + " are left as they are";
  const std::size_t sections = config.Remove(name);
  config.Save();
  std::cout << "Removed the alias " << written << " from " << file.string();
  if (sections > 1) std::cout << " (and " << sections - 1 << " later section" << (sections > 2 ? "s" : "") << " of that name)";
  std::cout << "; " << kept << '\n';
  return 0;
}

int AliasList(bool namesOnly) {
  const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
  if (namesOnly) {
    for (const engine::Alias& alias : config.aliases()) std::cout << alias.name << '\n';
    return 0;
  }
  if (config.aliases().empty()) {
    std::cerr << "No aliases in " << config.file().string() << '\n';
    return 0;
  }
  std::size_t nameWidth = 4, driverWidth = 6;
  for (const engine::Alias& alias : config.aliases()) {
    nameWidth = std::max(nameWidth, alias.name.size());
    driverWidth = std::max(driverWidth, alias.driver.size());
  }
  auto row = [&](const std::string& name, const std::string& driver, const std::string& path) {
    std::cout << name << std::string(nameWidth - name.size() + 2, ' ') << driver
              << std::string(driverWidth - driver.size() + 2, ' ') << path << '\n';
  };
  row("NAME", "DRIVER", "PATH OR SERVER");
  for (const engine::Alias& alias : config.aliases())
    row(alias.name, alias.driver,
        engine::EqualNoCase(alias.driver, engine::kPostgresDriver) ? ServerPlace(alias) : alias.path.string());
  return 0;
}

}  // namespace admin
