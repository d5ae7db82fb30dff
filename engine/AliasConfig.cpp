#include "engine/AliasConfig.h"

#include <fcntl.h>
#include <ini.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/Errors.h"
#include "engine/Names.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// inih reads at most this many bytes of a line (its INI_MAX_LINE less the newline);
// a longer line would be cut silently, so Save refuses to write one.
constexpr std::size_t kMaxLine = 199;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

struct ParseState {
  std::vector<Alias>* aliases;
};

int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto& aliases = *static_cast<ParseState*>(user)->aliases;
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

std::string ErrnoText() { return std::strerror(errno); }

void WriteAll(int fd, const std::string& text, const fs::path& file) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw errors::ConfigWriteFailed(file, ErrnoText());
    done += static_cast<std::size_t>(n);
  }
}

std::string Render(const std::vector<Alias>& aliases, const fs::path& file) {
  std::string text;
  auto line = [&](const std::string& s) {
    if (s.size() > kMaxLine || s.find_first_of("\r\n") != std::string::npos)
      throw errors::ConfigWriteFailed(file, "A setting is too long or holds a line break: " + s.substr(0, 40));
    text += s + "\n";
  };
  for (const auto& a : aliases) {
    if (!text.empty()) text += "\n";
    line("[" + a.name + "]");
    line("DRIVER = " + a.driver);
    if (!a.path.empty()) line("PATH = " + a.path.string());
    for (const auto& [key, value] : a.params)
      if (key != "DRIVER" && key != "PATH") line(key + " = " + value);
  }
  return text;
}

}  // namespace

fs::path AliasConfig::DefaultPath() {
  if (std::string file = Env("DUOGRID_ENGINE_CONFIG"); !file.empty()) return file;
  fs::path base = Env("XDG_CONFIG_HOME");
  if (base.empty() || base.is_relative()) base = HomeFolder() / ".config";
  return base / "duogrid" / "engine.conf";
}

AliasConfig AliasConfig::Load(const fs::path& file) {
  AliasConfig config;
  config.file_ = file;
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) return config;
  if (ec) throw errors::ConfigUnreadable(file, ec.message());
  if (fs::is_directory(status)) throw errors::ConfigUnreadable(file, "It is a folder");

  FILE* in = std::fopen(file.c_str(), "r");
  if (!in) throw errors::ConfigUnreadable(file, ErrnoText());
  ParseState state{&config.aliases_};
  int rc = ini_parse_file(in, OnEntry, &state);
  bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) throw errors::ConfigUnreadable(file, "Read error");
  if (rc < 0) throw errors::ConfigUnreadable(file, "Out of memory");
  if (rc > 0) throw errors::InitFailed(file, rc);
  return config;
}

const Alias* AliasConfig::Find(std::string_view name) const {
  for (const auto& a : aliases_)
    if (EqualNoCase(a.name, name)) return &a;
  return nullptr;
}

const Alias& AliasConfig::Resolve(std::string_view name) const {
  const Alias* alias = Find(name);
  if (!alias) throw errors::UnknownAlias(std::string(name), file_);
  if (!EqualNoCase(alias->driver, "SQLITE")) throw errors::UnknownDriver(alias->name, alias->driver);
  std::error_code ec;
  if (alias->path.empty() || !fs::is_directory(alias->path, ec))
    throw errors::AliasPathMissing(alias->name, alias->path);
  return *alias;
}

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

void AliasConfig::Save() const {
  std::string text = Render(aliases_, file_);
  std::error_code ec;
  fs::path folder = file_.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) throw errors::ConfigWriteFailed(file_, ec.message());
  }
  std::string temp = file_.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  try {
    WriteAll(fd, text, file_);
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
    if (::close(fd) != 0) {
      fd = -1;
      throw errors::ConfigWriteFailed(file_, ErrnoText());
    }
    fd = -1;
    if (std::rename(temp.c_str(), file_.c_str()) != 0) throw errors::ConfigWriteFailed(file_, ErrnoText());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace engine
