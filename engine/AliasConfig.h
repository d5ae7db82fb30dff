// The engine's alias file: INI style, a section per alias, e.g.
//   [DB]
//   DRIVER = SQLITE
//   PATH = /home/me/.local/share/duogrid/DB
// Section and key names compare without regard to case; a later section of an alias
// already read ([db] after [DB], or [DB] again) is not merged into it but kept apart,
// unused, and told of by Notices. A missing file is an empty
// configuration (every alias is then unknown); an unreadable or malformed one is an error,
// and so is a line the reader would split or cut: it is reported, never half read.
#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The drivers an alias can name (compared without regard to case).
inline constexpr const char* kSqliteDriver = "SQLITE";
inline constexpr const char* kPostgresDriver = "POSTGRES";

struct Alias {
  std::string name;                           // as written in the file
  std::string driver;                         // "SQLITE" or "POSTGRES"
  std::filesystem::path path;                 // the folder of a SQLITE alias
  std::map<std::string, std::string> params;  // every key, upper-cased, as written
};

class AliasConfig {
 public:
  // inih reads at most kMaxLine bytes of a line (its INI_MAX_LINE less one) and splits a
  // longer one; it keeps at most kMaxName bytes of a section name (its MAX_SECTION less one).
  static constexpr std::size_t kMaxLine = 199;
  static constexpr std::size_t kMaxName = 49;

  // $DUOGRID_ENGINE_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/duogrid/engine.conf.
  static std::filesystem::path DefaultPath();

  // Throws EngineError: ConfigUnreadable, InitFailed (malformed; the context names the line).
  static AliasConfig Load(const std::filesystem::path& file);
  static AliasConfig LoadDefault() { return Load(DefaultPath()); }

  const std::filesystem::path& file() const { return file_; }
  const std::vector<Alias>& aliases() const { return aliases_; }  // file order
  const Alias* Find(std::string_view name) const;                 // without regard to case

  // A later section of an alias already read: kept (Save writes it back), never used.
  struct Repeat {
    Alias alias;           // its own name and settings
    int line;              // of its [NAME]
    std::string usedName;  // the section in use, as written
    int usedLine;
  };
  const std::vector<Repeat>& repeats() const { return repeats_; }
  // One sentence for each repeat: which section is used, which is not, and what to do.
  std::vector<std::string> Notices() const;

  // Checks what opening a database needs. Throws EngineError: UnknownAlias,
  // UnknownDriver, AliasPathMissing (SQLITE: no PATH, or not a folder), AliasPassword
  // (POSTGRES: a PASSWORD key, which is never used).
  const Alias& Resolve(std::string_view name) const;

  // Why the text cannot be written so that Load reads it back exactly, or "" when it can:
  // control characters, blanks at either end, [ ] = ; # in a name, " ;" in a value, a
  // line longer than the reader takes.
  static std::string NameProblem(std::string_view name);
  static std::string KeyProblem(std::string_view key);
  static std::string ValueProblem(std::string_view key, std::string_view value);
  // What is wrong with a server alias's PORT (1 to 65535, or one such for each host of a
  // list, apart by commas) or SSLMODE (one of libpq's modes), as a plain sentence; "" when
  // nothing is, and for every other key.
  static std::string ServerValueProblem(std::string_view key, std::string_view value);

  // Adds the alias or replaces the one of the same name, in memory only.
  void Set(const Alias& alias);
  // Takes out the alias and every repeat of it, in memory only; returns how many sections went.
  std::size_t Remove(std::string_view name);
  // Writes the whole file (mode 0600, comments not kept): into a new file beside it, which
  // is read back and compared with what was meant before it replaces the old one. Through
  // a symlink, the link's target is replaced. Throws EngineError ConfigWriteFailed (also
  // for any text with a *Problem), leaving the old file as it was.
  void Save() const;

 private:
  void ReadsBack(const std::filesystem::path& written) const;

  std::filesystem::path file_;
  std::vector<Alias> aliases_;
  std::vector<int> lines_;  // of each alias's [NAME]; 0 for one not read from the file
  std::vector<Repeat> repeats_;
};

}  // namespace engine
