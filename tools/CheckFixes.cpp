/*
 * Composes the fix texts for SQLite table files, mostly shell commands for the user to paste;
 * nothing here runs them or changes a file. Most functions choose a text from an engine status or
 * a field name and wrap their SQL in one sqlite3 call. Writable instead asks the file system what
 * blocks writing to the folder and the file, since the remedy differs for a read-only mount, a
 * foreign owner and plain permission bits.
 */
#include "tools/CheckFixes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/Errors.h"
#include "tools/DemoTables.h"

namespace admin::fixes {

namespace fs = std::filesystem;
using engine::Status;
using engine::errors::ShellWord;

namespace {

// Each statement gets its own semicolon, so BEGIN and COMMIT become "BEGIN; COMMIT;". The SQL
// stands in double quotes, so a statement passed in must not contain a double quote itself.
std::string Sqlite3(const fs::path& file, const std::vector<std::string>& statements) {
  std::string sql;
  for (const std::string& statement : statements) sql += (sql.empty() ? "" : " ") + statement + ";";
  return "sqlite3 " + ShellWord(file.string()) + " \"" + sql + "\"";  // plain names: nothing in it a shell expands
}

// The journal mode comes first because SQLite cannot switch to WAL inside a transaction; the mode
// is then stored in the file.
std::vector<std::string> Schema(bool child) {
  std::vector<std::string> statements{"PRAGMA journal_mode=WAL"};
  for (const std::string& sql : child ? ChildSchema(Names::Plain) : MainSchema(Names::Plain)) statements.push_back(sql);
  return statements;
}

// Why this process may not write a path, as far as it matters to the fix.
struct WriteBlock {
  // None means the path is writable. Mode is what remains when neither the mount nor the owner
  // explains the refusal.
  enum Why { None, Mode, Owner, ReadOnlyMount } why = None;
  fs::path path;
  std::string owner;  // Owner: the user it belongs to
  fs::path mount;     // ReadOnlyMount: where that file system is mounted
};

// A mount point as /proc/self/mountinfo writes it, with its octal escapes undone ("\040" a blank).
fs::path Unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i)
    if (field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
    } else {
      out += field[i];
    }
  return out;
}

// The mount point holding the path: the longest one that is a leading part of it.
fs::path MountPointOf(const fs::path& path) {
  std::error_code error;
  // Links are resolved first, because the mount list holds real paths. On an error the result is
  // empty, no mount matches and "/" is returned.
  const fs::path real = fs::weakly_canonical(path, error);
  std::ifstream mounts("/proc/self/mountinfo");
  fs::path best = "/";
  std::size_t bestParts = 0;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The mount point is the fifth field of a line; a line with fewer is passed over.
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    const fs::path mount = Unescaped(point);
    const std::size_t parts = static_cast<std::size_t>(std::distance(mount.begin(), mount.end()));
    const auto [at, ignored] = std::mismatch(mount.begin(), mount.end(), real.begin(), real.end());
    // Whole path parts are compared, so /data does not match /database. On equal length the later
    // line wins, as a later mount on the same point covers the earlier one.
    if (at == mount.end() && parts >= bestParts) {
      best = mount;
      bestParts = parts;
    }
  }
  return best;
}

WriteBlock BlockOf(const fs::path& path) {
  WriteBlock block{WriteBlock::None, path, {}, {}};
  if (::access(path.c_str(), W_OK) == 0) return block;
  struct statvfs system {};
  // Asked before the owner and the mode, since changing either would not make a read-only mount
  // writable.
  if (::statvfs(path.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY)) {
    block.why = WriteBlock::ReadOnlyMount;
    block.mount = MountPointOf(path);
    return block;
  }
  struct stat status {};
  // Root is left out because it may chmod a file whoever owns it.
  if (::stat(path.c_str(), &status) == 0 && ::geteuid() != 0 && status.st_uid != ::geteuid()) {
    block.why = WriteBlock::Owner;
    const passwd* user = ::getpwuid(status.st_uid);
    // A user id without a passwd entry is shown by number, such as "the user 1001".
    block.owner = user ? user->pw_name : "the user " + std::to_string(status.st_uid);
    return block;
  }
  block.why = WriteBlock::Mode;
  return block;
}

}  // namespace

std::string Alias(const engine::EngineError& error, const std::string& alias, const fs::path& path) {
  const std::string set = "duogrid-admin alias set " + ShellWord(alias) + " --path ";
  switch (error.status()) {
    case Status::InitFailed:
    case Status::ConfigUnreadable:
      return "correct the alias file as the message says, then run check again";
    case Status::AliasPassword:
      return "remove the PASSWORD line of the alias from the alias file, then run check again";
    case Status::AliasPathMissing:
      // A path already in the alias is kept as the suggestion. Without one there is no folder to
      // name, so the case falls through to the FOLDER text.
      if (!path.empty()) return set + ShellWord(path.string()) + " && duogrid-admin demo " + ShellWord(alias) +
                                "   (or point the alias at the folder that holds the tables)";
      [[fallthrough]];
    default:
      return set + "FOLDER   (FOLDER: the folder of the tables; then duogrid-admin demo " + ShellWord(alias) +
             " makes sample ones)";
  }
}

std::string OpenTable(const engine::EngineError& error, const fs::path& file, bool child, const std::string& alias,
                      bool bothMissing) {
  switch (error.status()) {
    case Status::TableNotFound:
      // The demo command makes both tables, so it is offered only when neither file exists;
      // otherwise just the absent one is created.
      if (bothMissing) return "duogrid-admin demo " + ShellWord(alias) + "   (both tables with sample records; --empty: none)";
      return Sqlite3(file, Schema(child));
    case Status::NoSuchTable:
      return Sqlite3(file, Schema(child));
    case Status::TableLocked:
    case Status::Locked:
      return "end what holds " + file.string() + " (another program on it, or a sqlite3 session), then run check again";
    case Status::NotADatabase:
    case Status::Corrupt:
      // The && keeps the new schema from being written into the damaged file if the move fails.
      return "restore the file from a backup, or move it aside and make a new one: mv " + ShellWord(file.string()) +
             " " + ShellWord(file.string() + ".broken") + " && " + Sqlite3(file, Schema(child));
    case Status::WithoutRowid:
      return "copy the records into a table made without WITHOUT ROWID, such as " + Sqlite3(file, Schema(child));
    default:
      return "make sure you may read and write the file and its folder: ls -ld " + ShellWord(file.string()) + " " +
             ShellWord(file.parent_path().string());
  }
}

std::string Writable(const fs::path& file, const std::string& alias) {
  const fs::path folder = file.parent_path();
  const std::string elsewhere = "or copy " + kMainFile + " and " + kChildFile +
                                " into a folder of your own and point the alias there: duogrid-admin alias set " +
                                ShellWord(alias) + " --path FOLDER";
  // The folder is listed first, so it is the one named when both are blocked for the same reason.
  // Each reason is tried on both paths before the next: a read-only mount under the file outranks
  // a foreign owner of the folder.
  const WriteBlock blocks[] = {BlockOf(folder), BlockOf(file)};
  for (const WriteBlock& b : blocks)
    if (b.why == WriteBlock::ReadOnlyMount)
      return b.path.string() + " is on a file system mounted read-only, which chmod cannot change: remount it read-write (as root: mount -o remount,rw " +
             ShellWord(b.mount.string()) + "), " + elsewhere;
  for (const WriteBlock& b : blocks)
    if (b.why == WriteBlock::Owner)
      return b.path.string() + " belongs to " + b.owner + ", so chmod is not yours to run: ask " +
             (b.owner == "root" ? "root" : b.owner + " (or root)") + " to let you write it, " + elsewhere;
  return "chmod u+w " + ShellWord(file.string()) + " " + ShellWord(folder.string()) +
         "   (the folder too: SQLite writes files beside the table)";
}

std::string AddField(const fs::path& file, const std::string& field) {
  // ADD COLUMN takes neither a key nor NOT NULL without a default.
  const std::string table = field == kMasterField ? kMainTable : kChildTable;
  const std::string type = field == kMasterField ? field + " VARCHAR(30) COLLATE NOCASE" : FieldSql(field, Names::Plain);
  return Sqlite3(file, {"ALTER TABLE " + table + " ADD COLUMN " + type});
}

std::string NameIndex(const fs::path& child, bool exists) {
  if (!exists) return Sqlite3(child, {ChildIndexSql(Names::Plain)});
  // An index name can be used once per database, so the old index must go before its replacement
  // is created.
  return Sqlite3(child, {"DROP INDEX " + kNameIndex, ChildIndexSql(Names::Plain)});
}

// SQLite cannot change a column's type or key in place, so the records move to a new table that
// takes over the name. Only kMasterField is copied: other columns would be lost, and the checks
// offer this just for a table with a single field. The transaction leaves the old table as it was
// unless COMMIT is reached.
std::string RebuildMain(const fs::path& main) {
  const std::string copy = kMainTable + "_new";
  return Sqlite3(main, {"BEGIN", "CREATE TABLE " + copy + " (" + FieldSql(kMasterField, Names::Plain) + ")",
                        "INSERT INTO " + copy + " SELECT " + kMasterField + " FROM " + kMainTable,
                        "DROP TABLE " + kMainTable, "ALTER TABLE " + copy + " RENAME TO " + kMainTable, "COMMIT"});
}

std::string Recover(const fs::path& file) {
  const std::string name = ShellWord(file.string()), recovered = ShellWord(file.string() + ".recovered");
  // sqlite3's .recover reads pages directly, but needs the sqlite_dbpage table, which
  // Debian's sqlite3 lacks; .dump ends a dump that met damage with a ROLLBACK.
  return "rm -f " + recovered + " && sqlite3 " + name + " .dump | sed '$ s/^ROLLBACK; -- due to errors$/COMMIT;/' | sqlite3 " +
         recovered + " && mv " + name + " " + ShellWord(file.string() + ".damaged") + " && rm -f " +
         ShellWord(file.string() + "-wal") + " " + ShellWord(file.string() + "-shm") + " && mv " + recovered + " " + name +
         "   (with Duogrid closed; keeps every record sqlite3 can still read and the damaged file as " +
         file.filename().string() + ".damaged; a backup of the file restores the rest)";
}

}  // namespace admin::fixes
