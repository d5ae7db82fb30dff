/*
 * Keeps a list of database aliases in an INI file and hands out the one a caller names. Load
 * checks the raw text with CheckLines, lets inih parse it and collects the aliases through
 * OnEntry; Resolve then refuses an alias whose driver, folder or settings do not fit. Save runs
 * the other way: Render turns the aliases into text, a temporary file takes it, ReadsBack loads
 * that file again and compares, and a rename puts it in place. Loading and saving share the limits
 * kMaxLine and kMaxName, and setting names are held in upper case throughout.
 */
#include "engine/AliasConfig.h"

#include <fcntl.h>
#include <ini.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "engine/Errors.h"
#include "engine/Names.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to nothing both give an empty string, so callers need a single
// test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// HOME wins over the user database, and the current folder is the last resort, so the result is
// never empty.
fs::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// inih calls this for each setting; returning 0 makes it report that line as an error. Sections
// whose names differ only in case fill one alias, and a repeated key keeps its last value. DRIVER
// and PATH go both into params and into their own fields, which Set keeps up too.
int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto& aliases = *static_cast<std::vector<Alias>*>(user);
  if (section[0] == '\0') return 0;  // a setting before any [alias]: malformed
  Alias* alias = nullptr;
  for (auto& a : aliases)
    if (EqualNoCase(a.name, section)) alias = &a;
  if (!alias) alias = &aliases.emplace_back(Alias{section, {}, {}, {}});
  std::string upper = UpperAscii(key);
  alias->params[upper] = value;
  if (upper == "DRIVER") alias->driver = value;
  if (upper == "PATH") alias->path = value;
  return 1;
}

// Calls visit(line, number) for each line of the text (from 1) while it returns true.
template <class Visit>
void ForEachLine(const std::string& text, Visit visit) {
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (!visit(std::string_view(text.data() + start, end - start), ++number)) return;
    start = end + 1;
  }
}

// What inih would read other than as written: a NUL, a line it splits, a name it cuts.
void CheckLines(const std::string& text, const fs::path& file) {
  ForEachLine(text, [&](std::string_view line, int number) {
    if (line.find('\0') != std::string_view::npos) throw errors::InitFailed(file, number, errors::ConfigLine::NulCharacter);
    if (line.size() > AliasConfig::kMaxLine) throw errors::InitFailed(file, number, errors::ConfigLine::TooLong);
    const std::size_t open = line.find_first_not_of(" \t\r\f\v");
    if (open != std::string_view::npos && line[open] == '[') {
      // For "[DB]" open is 0 and close is 3, so the name has 3 - 0 - 1 = 2 characters.
      const std::size_t close = line.find(']', open);
      if (close != std::string_view::npos && close - open - 1 > AliasConfig::kMaxName)
        throw errors::InitFailed(file, number, errors::ConfigLine::NameTooLong);
    }
    return true;
  });
}

// The line of a setting that comes before the first [NAME], or 0: OnEntry refuses it.
int SettingBeforeAnyAlias(const std::string& text) {
  int found = 0;
  ForEachLine(text, [&](std::string_view line, int number) {
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') return true;  // blank or comment
    if (line[first] != '[' && line.find_first_of("=:") != std::string_view::npos) found = number;
    // Only the first line that is neither blank nor a comment matters, so the walk stops here
    // whatever it found.
    return false;
  });
  return found;
}

std::string ErrnoText() { return std::strerror(errno); }

// write may take only part of the text or be interrupted by a signal, so it is repeated from the
// first byte not yet written.
void WriteAll(int fd, const std::string& text, const fs::path& file) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw errors::ConfigWriteFailed(file, ErrnoText());
    done += static_cast<std::size_t>(n);
  }
}

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative where char is
// signed, which would make them control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
bool IsBlank(char c) { return c == ' '; }

// What every name or value must avoid: the reader trims blanks and stops at a control character.
std::optional<errors::Unwritable> CommonProblem(std::string_view text, bool mayBeEmpty = false) {
  using errors::Unwritable;
  // Empty text has to leave here, since front() and back() below need at least one character.
  if (text.empty()) return mayBeEmpty ? std::nullopt : std::optional(Unwritable::Empty);
  for (char c : text)
    if (IsControl(c)) return Unwritable::Control;
  if (IsBlank(text.front()) || IsBlank(text.back())) return Unwritable::OuterBlank;
  return std::nullopt;
}

// An empty result means there is no problem; the NameProblem, KeyProblem and ValueProblem callers
// rely on that.
std::string Check(std::string_view what, std::optional<errors::Unwritable> problem) {
  return problem ? errors::UnwritableReason(what, *problem) : std::string();
}

std::string LineProblem(const std::string& key, const std::string& value) {
  if (std::string problem = AliasConfig::KeyProblem(key); !problem.empty()) return problem;
  return AliasConfig::ValueProblem(key, value);
}

// Throws on the first name or setting that cannot be written, before Save has touched the disk.
std::string Render(const std::vector<Alias>& aliases, const fs::path& file) {
  std::string text;
  auto line = [&](const std::string& key, const std::string& value) {
    if (std::string problem = LineProblem(key, value); !problem.empty())
      throw errors::ConfigWriteFailed(file, problem);
    text += key + " = " + value + "\n";
  };
  for (const auto& a : aliases) {
    if (std::string problem = AliasConfig::NameProblem(a.name); !problem.empty())
      throw errors::ConfigWriteFailed(file, problem);
    if (!text.empty()) text += "\n";
    text += "[" + a.name + "]\n";
    line("DRIVER", a.driver);
    if (!a.path.empty()) line("PATH", a.path.string());
    // DRIVER and PATH were written from their fields above; writing them from params too would put
    // them in the file twice.
    for (const auto& [key, value] : a.params)
      if (key != "DRIVER" && key != "PATH") line(key, value);
  }
  return text;
}

// Writing goes to the file a symlink leads to, so that the link stays a link.
fs::path LinkTarget(fs::path file) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // A path that does not exist is no symlink either, so a first save, or a link to a file not
    // yet there, ends here with the name to create.
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
    fs::path next = fs::read_symlink(file, ec);
    if (ec) throw errors::ConfigWriteFailed(file, ec.message());
    // A relative link counts from the folder it lies in: /a/engine.conf leading to ../b/x becomes
    // /a/../b/x.
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  throw errors::ConfigWriteFailed(file, std::strerror(ELOOP));
}

// The name of the first alias that reads back otherwise than meant; nothing when all do as meant.
std::optional<std::string> FirstDifferent(const std::vector<Alias>& meant, const std::vector<Alias>& read) {
  // Driver and path need no comparison of their own, because params holds them as well. The order
  // of the aliases counts, as Render writes them in list order.
  for (std::size_t i = 0; i < meant.size(); ++i)
    if (i >= read.size() || meant[i].name != read[i].name || meant[i].params != read[i].params) return meant[i].name;
  if (read.size() > meant.size()) return read[meant.size()].name;
  return std::nullopt;
}

// A rename is an entry in the folder, so the folder is synced for it to outlast a power cut.
// Failures are ignored: the new file is already in place by then.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path AliasConfig::DefaultPath() {
  if (std::string file = Env("DUOGRID_ENGINE_CONFIG"); !file.empty()) return file;
  fs::path base = Env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as it would make the file depend on the current
  // folder.
  if (base.empty() || base.is_relative()) base = HomeFolder() / ".config";
  return base / "duogrid" / "engine.conf";
}

AliasConfig AliasConfig::Load(const fs::path& file) {
  AliasConfig config;
  config.file_ = file;
  std::error_code ec;
  auto status = fs::status(file, ec);
  // A missing file is an empty configuration, not an error. This test comes before the one on ec,
  // which can be set for a missing file too.
  if (status.type() == fs::file_type::not_found) return config;
  if (ec) throw errors::ConfigUnreadable(file, ec.message());
  if (fs::is_directory(status)) throw errors::ConfigUnreadable(file, "It is a folder");

  std::ifstream in(file, std::ios::binary);
  if (!in) throw errors::ConfigUnreadable(file, ErrnoText());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw errors::ConfigUnreadable(file, "Read error");
  CheckLines(text, file);

  int rc = ini_parse_string(text.c_str(), OnEntry, &config.aliases_);
  if (rc < 0) throw errors::ConfigUnreadable(file, "Out of memory");
  // inih gives the number of the first bad line. SettingBeforeAnyAlias returns 0 when it finds
  // none, which cannot equal a positive rc, so each other bad line is reported as not being a
  // setting.
  if (rc > 0)
    throw errors::InitFailed(file, rc, rc == SettingBeforeAnyAlias(text) ? errors::ConfigLine::BeforeAnyAlias
                                                                          : errors::ConfigLine::NotASetting);
  return config;
}

std::string AliasConfig::NameProblem(std::string_view name) {
  const std::string_view what = "the alias name";
  if (auto problem = CommonProblem(name)) return Check(what, problem);
  if (name.find_first_of("[]=;#") != std::string_view::npos) return Check(what, errors::Unwritable::Special);
  if (name.size() > AliasConfig::kMaxName) return Check(what, errors::Unwritable::TooLong);
  return {};
}

std::string AliasConfig::KeyProblem(std::string_view key) {
  const std::string_view what = "the setting's name";
  if (auto problem = CommonProblem(key)) return Check(what, problem);
  // A colon is refused here but not in alias names, because inih ends a setting's name at either
  // "=" or ":".
  if (key.find_first_of("[]=:;#") != std::string_view::npos) return Check(what, errors::Unwritable::Special);
  return {};
}

std::string AliasConfig::ValueProblem(std::string_view key, std::string_view value) {
  const std::string what = "the value of " + std::string(key);
  if (auto problem = CommonProblem(value, true)) return Check(what, problem);  // "KEY =" reads back as ""
  // inih takes a semicolon after a blank as the start of a comment and would cut the value there.
  if (value.find(" ;") != std::string_view::npos) return Check(what, errors::Unwritable::Comment);
  // The 3 stands for the " = " that Render puts between the two: PATH with a value of 10
  // characters makes a line of 4 + 3 + 10 = 17.
  if (key.size() + 3 + value.size() > AliasConfig::kMaxLine) return Check(what, errors::Unwritable::TooLong);
  return {};
}

// The pointer leads into aliases_, so a later Set that adds an alias can leave it dangling. Null
// means no such alias.
const Alias* AliasConfig::Find(std::string_view name) const {
  for (const auto& a : aliases_)
    if (EqualNoCase(a.name, name)) return &a;
  return nullptr;
}

const Alias& AliasConfig::Resolve(std::string_view name) const {
  const Alias* alias = Find(name);
  if (!alias) throw errors::UnknownAlias(std::string(name), file_);
  if (EqualNoCase(alias->driver, kPostgresDriver)) {
    // Looking for the upper-case name is enough, since OnEntry and Set both store keys that way.
    if (alias->params.count("PASSWORD")) throw errors::AliasPassword(alias->name);
    return *alias;
  }
  if (!EqualNoCase(alias->driver, kSqliteDriver)) throw errors::UnknownDriver(alias->name, alias->driver);
  std::error_code ec;
  // With ec given, a folder that cannot be examined counts as missing instead of raising a
  // filesystem exception.
  if (alias->path.empty() || !fs::is_directory(alias->path, ec))
    throw errors::AliasPathMissing(alias->name, alias->path);
  return *alias;
}

// Replaces the whole alias of that name in its old position, or adds it at the end; settings are
// not merged with the earlier ones. The driver field, and the path field unless empty, override
// what params says. Nothing reaches the disk until Save.
void AliasConfig::Set(const Alias& alias) {
  Alias copy = alias;
  std::map<std::string, std::string> params;
  for (const auto& [key, value] : alias.params) params[UpperAscii(key)] = value;
  params["DRIVER"] = copy.driver;
  if (!copy.path.empty()) params["PATH"] = copy.path.string();
  copy.params = std::move(params);
  for (auto& a : aliases_)
    if (EqualNoCase(a.name, alias.name)) {
      a = std::move(copy);
      return;
    }
  aliases_.push_back(std::move(copy));
}

void AliasConfig::ReadsBack(const fs::path& written) const {
  // The file about to replace the old one is read as the program will read it.
  std::vector<Alias> back;
  try {
    back = Load(written).aliases_;
  } catch (const EngineError&) {
    // A file that does not load gives no alias to blame, so the first one is named.
    throw errors::ConfigWriteFailed(file_, errors::ConfigReadsBackOtherwise(aliases_.empty() ? "" : aliases_[0].name));
  }
  if (const std::optional<std::string> different = FirstDifferent(aliases_, back))
    throw errors::ConfigWriteFailed(file_, errors::ConfigReadsBackOtherwise(*different));
}

// Until the rename succeeds the old file stays as it was, and any failure before that removes the
// temporary file.
void AliasConfig::Save() const {
  const std::string text = Render(aliases_, file_);
  const fs::path target = LinkTarget(file_);
  std::error_code ec;
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) throw errors::ConfigWriteFailed(file_, ec.message());
  }
  // The temporary file lies beside the target because rename replaces a file in one step only
  // within one filesystem.
  std::string temp = target.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  try {
    WriteAll(fd, text, file_);
    // The contents are synced before the rename; otherwise a crash could leave the new name on a
    // file with missing data.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
    if (::close(fd) != 0) {
      // After close the descriptor is given up even on failure, and -1 keeps the handler below
      // from closing it a second time.
      fd = -1;
      throw errors::ConfigWriteFailed(file_, ErrnoText());
    }
    fd = -1;
    ReadsBack(temp);
    if (std::rename(temp.c_str(), target.c_str()) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  SyncFolder(folder);
}

}  // namespace engine
