// The engine's alias file: INI style, a section per alias, e.g.
//   [DB]
//   DRIVER = SQLITE
//   PATH = /home/me/.local/share/duogrid/DB
// Section and key names compare without regard to case. A missing file is an empty
// configuration (every alias is then unknown); an unreadable or malformed one is an error.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Alias {
  std::string name;                           // as written in the file
  std::string driver;                         // "SQLITE"
  std::filesystem::path path;                 // the folder of a SQLITE alias
  std::map<std::string, std::string> params;  // every key, upper-cased, as written
};

class AliasConfig {
 public:
  // $DUOGRID_ENGINE_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/duogrid/engine.conf.
  static std::filesystem::path DefaultPath();

  // Throws EngineError: ConfigUnreadable, InitFailed (malformed; the context names the line).
  static AliasConfig Load(const std::filesystem::path& file);
  static AliasConfig LoadDefault() { return Load(DefaultPath()); }

  const std::filesystem::path& file() const { return file_; }
  const std::vector<Alias>& aliases() const { return aliases_; }  // file order
  const Alias* Find(std::string_view name) const;                 // without regard to case

  // Checks what opening a database needs. Throws EngineError: UnknownAlias,
  // UnknownDriver, AliasPathMissing (no PATH, or not a folder).
  const Alias& Resolve(std::string_view name) const;

  // Adds the alias or replaces the one of the same name, in memory only.
  void Set(const Alias& alias);
  // Writes the whole file (mode 0600, replaced atomically, comments not kept). Throws
  // EngineError ConfigWriteFailed, also for a line break in a value or a line over 199
  // characters, which the reader could not read back.
  void Save() const;

 private:
  std::filesystem::path file_;
  std::vector<Alias> aliases_;
};

}  // namespace engine
