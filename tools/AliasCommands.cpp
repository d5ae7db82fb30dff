// alias set / alias list: the engine's alias file, read and written through
// engine::AliasConfig so that the tool and the program agree on its format.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "engine/AliasConfig.h"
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

}  // namespace

int AliasSet(const std::string& name, const std::string& folder) {
  CheckAliasName(name);
  const fs::path path = AbsoluteFolder(folder);
  CheckFolderText(path.string());

  // Read first: a file that cannot be read must stop us before anything is made.
  const fs::path file = engine::AliasConfig::DefaultPath();
  engine::AliasConfig config = engine::AliasConfig::Load(file);
  MakeFolder(path);
  std::error_code error;
  if (file.has_parent_path() && !fs::exists(file.parent_path())) {
    fs::create_directories(file.parent_path(), error);
    if (error) throw AdminError("cannot create the folder " + file.parent_path().string() + ": " + error.message());
    ::chmod(file.parent_path().c_str(), 0700);  // the alias file says where the user's data is
  }
  // An alias of the same name in another letter case is the same alias: it is updated
  // and keeps its spelling and any other settings it has.
  engine::Alias alias;
  if (const engine::Alias* existing = config.Find(name)) alias = *existing;
  else alias.name = name;
  alias.driver = "SQLITE";
  alias.path = path;
  config.Set(alias);  // also writes DRIVER and PATH into the alias's settings
  config.Save();

  std::cout << "Alias " << alias.name << ": SQLITE, " << path.string() << " (in " << file.string() << ")\n";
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
  row("NAME", "DRIVER", "PATH");
  for (const engine::Alias& alias : config.aliases()) row(alias.name, alias.driver, alias.path.string());
  return 0;
}

}  // namespace admin
