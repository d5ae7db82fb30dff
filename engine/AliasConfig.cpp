/*
 * Loads named alias sections from an INI file through inih, looks them up and changes them in
 * memory, and writes the whole set back. Load checks the raw lines first, then lets inih call
 * ReadLine and OnEntry, which share one Reading and fill the config's vectors directly. The first
 * section of a name becomes an alias, and later ones of that name, in whatever case, are kept
 * apart as repeats. Save renders everything to a temporary file, loads that file again to compare,
 * and then renames it over the target. The vectors aliases_ and lines_ run in parallel, so both
 * must change together.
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

// An unset variable and an empty one look the same to the callers, which test for empty.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// HOME wins over the password database; with neither, paths become relative to the current folder.
fs::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// inih reads the text through ReadLine, which counts lines as inih does and notes each
// [NAME] line, so that a setting's section is known by where it stands and not only by its
// name: a later [db] (or [DB] again) is a section of its own, never merged into [DB].
struct Reading {
  // A reference, like the three vectors below: the text and the config being filled must outlive
  // the parse.
  const std::string& text;
  std::vector<Alias>& aliases;
  std::vector<int>& lines;                // of each alias's section
  std::vector<AliasConfig::Repeat>& repeats;
  std::size_t at = 0;
  int line = 0;            // of the last line read
  int sectionLine = 0;     // of the last [NAME] line
  bool afterSetting = false;  // an indented line after a setting continues its value
  // Starts at -1, which equals no line number, so the first setting always opens a section.
  int settingsSection = -1;  // the [NAME] line the last setting belonged to
  // Points into aliases or repeats. Growing a vector could move its elements, but OnEntry adds one
  // just when a new section begins and sets this pointer anew at that moment.
  Alias* current = nullptr;  // where the settings of the section at settingsSection go
};

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n'; }

void NoteSection(Reading& r, std::string_view line) {
  if (r.line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  const auto first = static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), IsBlankChar) - line.begin());
  // Leaves afterSetting as it is, so an indented line after a blank or comment line still
  // continues the setting before it.
  if (first == line.size() || line[first] == ';' || line[first] == '#') return;  // blank, comment
  // An indented "[x]" below a setting is therefore part of its value and starts no section.
  if (r.afterSetting && first > 0) return;  // a continued value
  r.afterSetting = line[first] != '[';
  if (line[first] == '[') r.sectionLine = r.line;
}

// What inih's own string reader does (a line at most size - 1 bytes long, its '\n' kept),
// with each line passing through NoteSection on its way.
char* ReadLine(char* buffer, int size, void* stream) {
  auto& r = *static_cast<Reading*>(stream);
  // Null tells inih that the text is at its end; a size below 2 leaves no room for a byte and the
  // closing NUL.
  if (r.at >= r.text.size() || size < 2) return nullptr;
  std::size_t n = 0;
  // Stops after a '\n' or after size - 1 bytes: with size 5, "ab\ncd" comes out as "ab\n" and then
  // "cd".
  while (n + 1 < static_cast<std::size_t>(size) && r.at + n < r.text.size())
    if (r.text[r.at + n++] == '\n') break;
  std::memcpy(buffer, r.text.data() + r.at, n);
  buffer[n] = '\0';
  // Counted before NoteSection runs, which stores this number as the section's line.
  ++r.line;
  NoteSection(r, std::string_view(r.text.data() + r.at, n));
  r.at += n;
  return buffer;
}

int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto& r = *static_cast<Reading*>(user);
  if (section[0] == '\0') return 0;  // a setting before any [alias]: malformed
  if (r.settingsSection != r.sectionLine) {  // the first setting of a section
    r.settingsSection = r.sectionLine;
    r.current = nullptr;
    // Compares with the aliases and not with the repeats, so a third section of the same name also
    // refers to the first. The loop ends at the first match because current is then set.
    for (std::size_t i = 0; i < r.aliases.size() && !r.current; ++i)
      if (EqualNoCase(r.aliases[i].name, section))
        r.current = &r.repeats.emplace_back(AliasConfig::Repeat{Alias{section, {}, {}, {}}, r.sectionLine,
                                                                  r.aliases[i].name, r.lines[i]}).alias;
    if (!r.current) {
      r.current = &r.aliases.emplace_back(Alias{section, {}, {}, {}});
      // Keeps lines parallel to aliases; a repeat carries its line itself.
      r.lines.push_back(r.sectionLine);
    }
  }
  Alias* alias = r.current;
  // Keys are stored in upper case, which lets the rest of the code look up "DRIVER" or "PASSWORD"
  // exactly. A key given twice in a section keeps its last value.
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
  // Must run before inih: a line longer than its buffer would reach it in pieces, each counted as
  // a line, and later numbers would no longer match the file.
  ForEachLine(text, [&](std::string_view line, int number) {
    if (line.find('\0') != std::string_view::npos) throw errors::InitFailed(file, number, errors::ConfigLine::NulCharacter);
    if (line.size() > AliasConfig::kMaxLine) throw errors::InitFailed(file, number, errors::ConfigLine::TooLong);
    const std::size_t open = line.find_first_not_of(" \t\r\f\v");
    if (open != std::string_view::npos && line[open] == '[') {
      // The name lies between the brackets: in "[DB]" they are at 0 and 3, so its length is 3 - 0
      // - 1 = 2.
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
  // The first line that is neither blank nor comment decides, and the walk ends there. If it is a
  // section, or has no '=' or ':', the result stays 0.
  ForEachLine(text, [&](std::string_view line, int number) {
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') return true;  // blank or comment
    if (line[first] != '[' && line.find_first_of("=:") != std::string_view::npos) found = number;
    return false;
  });
  return found;
}

// Call it right after the failing call, before another one can change errno.
std::string ErrnoText() { return std::strerror(errno); }

// write may take less than it was given: if 6 of 10 bytes go out, the next round offers the
// remaining 4 from offset 6. An interrupted call is repeated.
void WriteAll(int fd, const std::string& text, const fs::path& file) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw errors::ConfigWriteFailed(file, ErrnoText());
    done += static_cast<std::size_t>(n);
  }
}

// The cast keeps bytes above 0x7f, as in UTF-8 text, from being negative and counting as control
// characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
// A space is enough here, since CommonProblem has already refused tabs as control characters.
bool IsBlank(char c) { return c == ' '; }

// What every name or value must avoid: the reader trims blanks and stops at a control character.
std::optional<errors::Unwritable> CommonProblem(std::string_view text, bool mayBeEmpty = false) {
  using errors::Unwritable;
  // Has to come first: front() and back() below need at least one character.
  if (text.empty()) return mayBeEmpty ? std::nullopt : std::optional(Unwritable::Empty);
  for (char c : text)
    if (IsControl(c)) return Unwritable::Control;
  if (IsBlank(text.front()) || IsBlank(text.back())) return Unwritable::OuterBlank;
  return std::nullopt;
}

// Turns a problem into its message; an empty string means that the text can be written. The public
// checks below follow the same convention.
std::string Check(std::string_view what, std::optional<errors::Unwritable> problem) {
  return problem ? errors::UnwritableReason(what, *problem) : std::string();
}

std::string LineProblem(const std::string& key, const std::string& value) {
  if (std::string problem = AliasConfig::KeyProblem(key); !problem.empty()) return problem;
  return AliasConfig::ValueProblem(key, value);
}

// Builds the complete text in memory and throws on the first name, key or value that could not be
// read back, so Save has touched no file by then.
std::string Render(const std::vector<Alias>& aliases, const std::vector<AliasConfig::Repeat>& repeats,
                   const fs::path& file) {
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
    // The value comes from the driver field; the entry in params just decides whether an empty one
    // is written.
    if (!a.driver.empty() || a.params.count("DRIVER")) line("DRIVER", a.driver);  // one written without: as it was
    if (!a.path.empty()) line("PATH", a.path.string());
    for (const auto& [key, value] : a.params)
      if (key != "DRIVER" && key != "PATH") line(key, value);
  }
  // Kept as read, after every alias, so that they stay unused until the user settles them.
  for (const AliasConfig::Repeat& repeat : repeats) {
    text += "\n[" + repeat.alias.name + "]\n";
    // Written from params alone, where OnEntry also put DRIVER and PATH.
    for (const auto& [key, value] : repeat.alias.params) line(key, value);
  }
  return text;
}

// Writing goes to the file a symlink leads to, so that the link stays a link.
fs::path LinkTarget(fs::path file) {
  // The limit ends a circle of links. A path that does not exist is no symlink and is returned as
  // it is, so a new file can be made there.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
    fs::path next = fs::read_symlink(file, ec);
    if (ec) throw errors::ConfigWriteFailed(file, ec.message());
    // A relative link counts from the folder it stands in: /a/engine.conf leading to b/x gives
    // /a/b/x.
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  throw errors::ConfigWriteFailed(file, std::strerror(ELOOP));
}

// These two overloads let FirstDifferent compare aliases and repeats with the same code.
const Alias& AliasOf(const Alias& alias) { return alias; }
const Alias& AliasOf(const AliasConfig::Repeat& repeat) { return repeat.alias; }

// The name of the first alias that reads back otherwise than meant; nothing when all do as meant.
template <class Section>
std::optional<std::string> FirstDifferent(const std::vector<Section>& meant, const std::vector<Section>& read) {
  // Compares by position, with names exact in case. Line numbers are left out, because rendering
  // may move a section.
  for (std::size_t i = 0; i < meant.size(); ++i)
    if (i >= read.size() || AliasOf(meant[i]).name != AliasOf(read[i]).name ||
        AliasOf(meant[i]).params != AliasOf(read[i]).params)
      return AliasOf(meant[i]).name;
  // With two meant and three read, the extra one is read[2].
  if (read.size() > meant.size()) return AliasOf(read[meant.size()]).name;
  return std::nullopt;
}

// Makes the rename itself last through a power failure. Errors are passed over, as the new file is
// already in place when this runs.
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
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  if (base.empty() || base.is_relative()) base = HomeFolder() / ".config";
  return base / "duogrid" / "engine.conf";
}

AliasConfig AliasConfig::Load(const fs::path& file) {
  AliasConfig config;
  config.file_ = file;
  std::error_code ec;
  auto status = fs::status(file, ec);
  // Tested before ec, which can be set for a missing file too. The result is an empty config that
  // knows its path, so Save can create the file.
  if (status.type() == fs::file_type::not_found) return config;
  if (ec) throw errors::ConfigUnreadable(file, ec.message());
  if (fs::is_directory(status)) throw errors::ConfigUnreadable(file, "It is a folder");

  std::ifstream in(file, std::ios::binary);
  if (!in) throw errors::ConfigUnreadable(file, ErrnoText());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw errors::ConfigUnreadable(file, "Read error");
  CheckLines(text, file);

  Reading reading{text, config.aliases_, config.lines_, config.repeats_};
  // inih returns 0 on success, the line of the first error, or a negative number; with no file for
  // it to open, that last case means memory ran out.
  int rc = ini_parse_stream(ReadLine, &reading, OnEntry, &reading);
  if (rc < 0) throw errors::ConfigUnreadable(file, "Out of memory");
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
  // A ':' is refused here though alias names may hold one, because inih ends a key at the first
  // '=' or ':'.
  if (key.find_first_of("[]=:;#") != std::string_view::npos) return Check(what, errors::Unwritable::Special);
  return {};
}

std::string AliasConfig::ValueProblem(std::string_view key, std::string_view value) {
  const std::string what = "the value of " + std::string(key);
  if (auto problem = CommonProblem(value, true)) return Check(what, problem);  // "KEY =" reads back as ""
  // inih takes a ';' after a blank as the start of a comment and would cut the value there.
  if (value.find(" ;") != std::string_view::npos) return Check(what, errors::Unwritable::Comment);
  // The 3 is for " = ". The '\n' is not counted, just as CheckLines measures a line without it.
  if (key.size() + 3 + value.size() > AliasConfig::kMaxLine) return Check(what, errors::Unwritable::TooLong);
  return {};
}

// Judges PORT and SSLMODE; every other key passes with an empty result.
std::string AliasConfig::ServerValueProblem(std::string_view key, std::string_view value) {
  const std::string quoted = "'" + std::string(value) + "'";
  if (EqualNoCase(key, "PORT")) {
    bool fine = true;
    // The "<=" gives an empty value, or the end of "5432,", one more round with an empty port,
    // which is refused. "5432,5433" is cut at 4 and 9, and the loop ends with at = 10.
    for (std::size_t at = 0; fine && at <= value.size();) {
      const std::size_t end = std::min(value.find(',', at), value.size());
      const std::string_view port = value.substr(at, end - at);
      // The length and digit tests come before stoi, which therefore sees at most 99999 and cannot
      // throw.
      fine = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos &&
             std::stoi(std::string(port)) >= 1 && std::stoi(std::string(port)) <= 65535;
      at = end + 1;
    }
    return fine ? "" : "the port must be a number from 1 to 65535 (or one for each host, apart by commas), not " + quoted;
  }
  if (EqualNoCase(key, "SSLMODE")) {
    // The key may be in any case, but the mode must match in lower case.
    for (const char* mode : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"})
      if (value == mode) return "";
    return "the SSL mode must be one of disable, allow, prefer, require, verify-ca or verify-full, not " + quoted;
  }
  return "";
}

// The pointer leads into aliases_, so a later Set or Remove can make it invalid. Repeats are not
// searched.
const Alias* AliasConfig::Find(std::string_view name) const {
  for (const auto& a : aliases_)
    if (EqualNoCase(a.name, name)) return &a;
  return nullptr;
}

const Alias& AliasConfig::Resolve(std::string_view name) const {
  const Alias* alias = Find(name);
  if (!alias) throw errors::UnknownAlias(std::string(name), file_);
  // A server alias needs no folder, so it returns before the path check; a PASSWORD setting is
  // refused.
  if (EqualNoCase(alias->driver, kPostgresDriver)) {
    if (alias->params.count("PASSWORD")) throw errors::AliasPassword(alias->name);
    return *alias;
  }
  if (!EqualNoCase(alias->driver, kSqliteDriver)) throw errors::UnknownDriver(alias->name, alias->driver);
  std::error_code ec;
  // With ec passed, a folder that cannot be examined counts as missing and raises no filesystem
  // exception.
  if (alias->path.empty() || !fs::is_directory(alias->path, ec))
    throw errors::AliasPathMissing(alias->name, alias->path);
  return *alias;
}

void AliasConfig::Set(const Alias& alias) {
  Alias copy = alias;
  std::map<std::string, std::string> params;
  for (const auto& [key, value] : alias.params) params[UpperAscii(key)] = value;
  // The driver and a path that is not empty override whatever params held for them, since Render
  // and the reading back rely on both agreeing.
  params["DRIVER"] = copy.driver;
  if (!copy.path.empty()) params["PATH"] = copy.path.string();
  copy.params = std::move(params);
  for (auto& a : aliases_)
    if (EqualNoCase(a.name, alias.name)) {
      // Replaced in its place, so the order in the file and the entry in lines_ stay right.
      a = std::move(copy);
      return;
    }
  aliases_.push_back(std::move(copy));
  lines_.push_back(0);  // not in the file yet
}

std::size_t AliasConfig::Remove(std::string_view name) {
  const std::size_t before = aliases_.size() + repeats_.size();
  // Goes from the back, so that erasing one does not shift those still to be looked at.
  for (std::size_t i = aliases_.size(); i-- > 0;)
    if (EqualNoCase(aliases_[i].name, name)) {
      aliases_.erase(aliases_.begin() + static_cast<std::ptrdiff_t>(i));
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  // The repeats must go too: left in the file without the alias, the first of them would become
  // the alias at the next Load.
  std::erase_if(repeats_, [&](const Repeat& repeat) { return EqualNoCase(repeat.alias.name, name); });
  return before - aliases_.size() - repeats_.size();
}

std::vector<std::string> AliasConfig::Notices() const {
  std::vector<std::string> notices;
  // The line numbers are those noted when the file was loaded.
  for (const Repeat& repeat : repeats_)
    notices.push_back(errors::RepeatedAlias(file_, repeat.alias.name, repeat.line, repeat.usedName, repeat.usedLine));
  return notices;
}

void AliasConfig::ReadsBack(const fs::path& written) const {
  // The file about to replace the old one is read as the program will read it.
  AliasConfig back;
  try {
    back = Load(written);
  } catch (const EngineError&) {
    // Names the real file, as the temporary one means nothing to the user.
    throw errors::ConfigWriteFailed(file_, errors::ConfigReadsBackOtherwise(aliases_.empty() ? "" : aliases_[0].name));
  }
  std::optional<std::string> different = FirstDifferent(aliases_, back.aliases_);
  if (!different) different = FirstDifferent(repeats_, back.repeats_);
  if (different) throw errors::ConfigWriteFailed(file_, errors::ConfigReadsBackOtherwise(*different));
}

void AliasConfig::Save() const {
  const std::string text = Render(aliases_, repeats_, file_);
  const fs::path target = LinkTarget(file_);
  std::error_code ec;
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) throw errors::ConfigWriteFailed(file_, ec.message());
  }
  // In the target's own folder, since rename cannot cross file systems and replaces a file in one
  // step within one.
  std::string temp = target.string() + ".XXXXXX";
  // mkstemp puts the final name into temp itself, which the later steps use.
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  try {
    WriteAll(fd, text, file_);
    // The data must be on disk before the rename, or a crash could leave the real name on an
    // incomplete file. The saved file ends up with mode 0600, whatever the old one had.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
    if (::close(fd) != 0) {
      // Keeps the handler below from closing the same descriptor again.
      fd = -1;
      throw errors::ConfigWriteFailed(file_, ErrnoText());
    }
    fd = -1;
    // After closing and before the rename: if the text reads back differently, the old file is
    // still in place.
    ReadsBack(temp);
    if (std::rename(temp.c_str(), target.c_str()) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  } catch (...) {
    // On any failure up to the rename the temporary file is removed, the old one stays, and the
    // caller gets the same exception.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  SyncFolder(folder);
}

}  // namespace engine
