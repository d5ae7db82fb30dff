#include "engine/SqliteTable.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <system_error>

#include "engine/Errors.h"
#include "engine/RowIdAccess.h"
#include "engine/Sql.h"
#include "engine/SqliteErrors.h"
#include "engine/Statement.h"
#include "engine/TableSchema.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

void Exec(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  statement.Run();
}

// " AND ..." for each of `fields`, their values bound from `firstParameter` on: true only
// when the stored record reads back exactly as it was read, whatever the column's affinity
// or collation. A REAL is read as its shortest exact text, which SQLite's CAST does not
// give, so it is compared as a number.
std::string SameAs(const TableInfo& info, const std::vector<std::size_t>& fields, int firstParameter) {
  std::string where;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string column = QuoteIdentifier(info.fields[fields[i]].name);
    std::string p = "?";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "?" + std::to_string(...)
    p += std::to_string(firstParameter + static_cast<int>(i));
    where += " AND (CAST(" + column + " AS TEXT) IS " + p + " COLLATE BINARY OR (typeof(" + column +
             ") = 'real' AND " + column + " = CAST(" + p + " AS REAL)))";
  }
  return where;
}

std::string SameAsBefore(const TableInfo& info, int firstParameter) {
  std::vector<std::size_t> all(info.fields.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return SameAs(info, all, firstParameter);
}

constexpr const char* kMasterSchema = "duogrid_master";  // the master's file, attached for the guard

void CheckIsFile(const fs::path& file, const std::string& tableName) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) throw errors::TableNotFound(tableName, file);
  if (ec) throw errors::CannotOpen(tableName, ec.message());
  if (fs::is_directory(status)) throw errors::CannotOpen(tableName, "It is a folder: " + file.string());
  if (!fs::is_regular_file(status)) throw errors::CannotOpen(tableName, "It is not a file: " + file.string());
}

// "file:" and the path with every byte but the unreserved ones percent-encoded, so that
// no character of a path ("?", "#", "%") reads as a part of the URI.
std::string FileUri(const fs::path& file, const char* query) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?" + query;
}

// In a folder the process may not write SQLite can make no -wal, -shm or journal: such
// a failure means the table can be read only.
bool FolderUnwritable(const SqliteFailure& f, const fs::path& file) {
  const int primary = f.code & 0xff;
  if (primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN) return false;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  return ::access(folder.c_str(), W_OK) != 0;
}

// A file in WAL mode there is read only as a file that nothing changes while it is
// open. Not when a -wal lies there: it may hold records the file itself does not.
bool ReadableOnlyAsUnchanging(const SqliteFailure& f, const fs::path& file) {
  if (!FolderUnwritable(f, file)) return false;
  std::error_code ec;
  const fs::path wal = file.string() + "-wal";
  return !fs::exists(wal, ec) || fs::file_size(wal, ec) == 0;
}

}  // namespace

SqliteTable::SqliteTable() = default;

SqliteTable::~SqliteTable() {
  masterCheck_.reset();
  dataVersion_.reset();
  read_.reset();
  inserts_.clear();
  updates_.clear();
  delete_.reset();
  sqlite3_close_v2(db_);
}

void SqliteTable::Connect(const std::string& name, int flags) {
  sqlite3_close_v2(db_);
  db_ = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
  wait_.Attach(db_);
}

std::unique_ptr<SqliteTable> SqliteTable::Open(const fs::path& file, const std::string& tableName,
                                               const OpenOptions& options) {
  CheckIsFile(file, tableName);
  std::unique_ptr<SqliteTable> table(new SqliteTable());
  table->name_ = tableName;
  table->file_ = file;
  table->wait_.SetLimit(options.busyTimeoutMs);
  table->waitLimitMs_ = options.busyTimeoutMs;
  try {
    // Reads first: a file that is not this table's is refused before anything writes to it.
    try {
      table->Connect(file.string(), options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
      table->readOnly_ = options.readOnly || sqlite3_db_readonly(table->db_, "main") == 1;
      table->info_ = ReadTableSchema(table->db_, file.stem().string(), tableName);
    } catch (const SqliteFailure& f) {
      if (!ReadableOnlyAsUnchanging(f, file)) throw;
      table->Connect(FileUri(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
      table->readOnly_ = true;
      table->info_ = ReadTableSchema(table->db_, file.stem().string(), tableName);
    }
    table->rows_ = RowReader(table->info_);
    if (!table->readOnly_) {
      try {
        Exec(table->db_, "PRAGMA journal_mode=WAL");
      } catch (const SqliteFailure& f) {
        if ((f.code & 0xff) != SQLITE_READONLY && !FolderUnwritable(f, file)) throw;
        table->readOnly_ = true;  // a file in rollback mode stays so, and is read as it is
      }
    }
    Exec(table->db_, "PRAGMA synchronous=FULL");
    Exec(table->db_, "PRAGMA foreign_keys=ON");
  } catch (const SqliteFailure& f) {
    EngineError error = OpenError(f, tableName);
    if (error.status() == Status::NotADatabase) throw errors::NotADatabase(tableName, file);
    throw error;
  }
  return table;
}

std::optional<Record> SqliteTable::Reread(const Record& record) { return Read(RowIdAccess::Number(record.id)); }

std::optional<Record> SqliteTable::Read(std::int64_t rowid) {
  try {
    if (!read_)
      read_ = std::make_unique<Statement>(db_, "SELECT " + rows_.columns() + " FROM " + QuoteIdentifier(info_.name) +
                                                   " WHERE " + info_.rowidName + " = ?1");
    ResetGuard guard(*read_);
    read_->Bind(1, rowid);
    if (!read_->Step()) return std::nullopt;
    return rows_.Read(*read_);
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
}

Statement& SqliteTable::Cached(std::map<std::vector<bool>, Statement>& cache, std::vector<bool> shape,
                         const std::function<std::string()>& sql) {
  auto it = cache.find(shape);
  if (it != cache.end()) return it->second;
  constexpr std::size_t kMaxShapes = 64;  // many fields may change in many ways: keep the few in use
  if (cache.size() >= kMaxShapes) cache.clear();
  Statement statement(db_, sql());
  return cache.emplace(std::move(shape), std::move(statement)).first->second;
}

Record SqliteTable::Insert(const Values& values, const MasterGuard* master) {
  if (readOnly_) throw errors::ReadOnly(name_);
  if (values.size() != info_.fields.size()) throw errors::FieldCount(name_, info_.fields.size(), values.size());
  return master ? InsertUnder(*master, values) : InsertRow(values);
}

// One transaction over both files: BEGIN IMMEDIATE takes the write lock of the attached
// master file as well, so nobody changes the master between the check and the commit.
Record SqliteTable::InsertUnder(const MasterGuard& master, const Values& values) {
  try {
    Statement& check = MasterCheck(master);
    Exec(db_, "BEGIN IMMEDIATE");
    try {
      std::optional<bool> same;
      try {
        check.Bind(1, RowIdAccess::Number(master.record->id));
        for (std::size_t i = 0; i < master.fields.size(); ++i)
          check.Bind(static_cast<int>(2 + i), master.record->values.at(master.fields[i]));
        ResetGuard guard(check);
        if (check.Step()) same = check.Int64(0) != 0;
      } catch (const SqliteFailure& f) {
        throw UseError(f, master.table->name());  // the master's file: a damaged page there is not this table's
      }
      if (!same) throw errors::MasterDeleted(name_, master.table->name());
      if (!*same) throw errors::MasterChanged(name_, master.table->name());
      Record stored = InsertRow(values);
      Exec(db_, "COMMIT");
      return stored;
    } catch (...) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
}

// "1 AND <each field as read>" for the master's record, on its file attached under
// kMasterSchema (attached again when another master's file comes).
Statement& SqliteTable::MasterCheck(const MasterGuard& master) {
  const auto* table = dynamic_cast<const SqliteTable*>(master.table);
  if (!table) throw errors::Internal(name_, SQLITE_MISUSE, "The master table is not a table file");
  try {
    if (attached_ != table->file_) {
      masterCheck_.reset();
      if (!attached_.empty()) Exec(db_, ("DETACH DATABASE " + std::string(kMasterSchema)).c_str());
      attached_.clear();
      Statement attach(db_, "ATTACH DATABASE ?1 AS " + std::string(kMasterSchema));
      attach.Bind(1, Value(table->file_.string()));
      attach.Run();
      attached_ = table->file_;
    }
    if (!masterCheck_ || masterFields_ != master.fields) {
      const TableInfo& info = table->info();
      masterCheck_ = std::make_unique<Statement>(db_, "SELECT 1" + SameAs(info, master.fields, 2) + " FROM " +
                                                          std::string(kMasterSchema) + "." + QuoteIdentifier(info.name) +
                                                          " WHERE " + info.rowidName + " = ?1");
      masterFields_ = master.fields;
    }
  } catch (const SqliteFailure& f) {
    throw UseError(f, table->name());
  }
  return *masterCheck_;
}

Record SqliteTable::InsertRow(const Values& values) {
  std::vector<bool> given(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) given[i] = values[i].has_value();
  auto sql = [&] {
    std::string columns, parameters;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) continue;  // blank: the table's default applies
      if (!columns.empty()) columns += ", ", parameters += ", ";
      columns += QuoteIdentifier(info_.fields[i].name);
      parameters += "?";
    }
    return "INSERT INTO " + QuoteIdentifier(info_.name) +
           (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + parameters + ")") + " RETURNING " +
           rows_.columns();
  };
  try {
    Statement& insert = Cached(inserts_, std::move(given), sql);
    int position = 0;
    for (const auto& value : values)
      if (value) insert.Bind(++position, value);
    ResetGuard guard(insert);
    if (!insert.Step()) throw errors::Internal(name_, SQLITE_DONE, "The insert returned no record");
    Record stored = rows_.Read(insert);
    while (insert.Step()) {
    }  // the commit happens here: the record is durable only once the statement is done
    return stored;
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
}

Record SqliteTable::Update(const Record& before, const Values& after) {
  if (readOnly_) throw errors::ReadOnly(name_);
  const std::size_t n = info_.fields.size();
  if (before.values.size() != n) throw errors::FieldCount(name_, n, before.values.size());
  if (after.size() != n) throw errors::FieldCount(name_, n, after.size());
  std::vector<bool> changes(n);
  for (std::size_t i = 0; i < n; ++i) changes[i] = after[i] != before.values[i];
  auto sql = [&] {
    std::string set;
    for (std::size_t i = 0; i < n; ++i) {
      if (!changes[i]) continue;
      if (!set.empty()) set += ", ";
      set += QuoteIdentifier(info_.fields[i].name) + " = ?" + std::to_string(n + 2 + i);
    }
    std::string table = QuoteIdentifier(info_.name);
    std::string where = " WHERE " + info_.rowidName + " = ?1" + SameAsBefore(info_, 2);
    return set.empty() ? "SELECT " + rows_.columns() + " FROM " + table + where
                       : "UPDATE " + table + " SET " + set + where + " RETURNING " + rows_.columns();
  };
  std::optional<Record> stored;
  try {
    Statement& update = Cached(updates_, changes, sql);
    update.Bind(1, RowIdAccess::Number(before.id));
    for (std::size_t i = 0; i < n; ++i) {
      update.Bind(static_cast<int>(2 + i), before.values[i]);
      if (changes[i]) update.Bind(static_cast<int>(n + 2 + i), after[i]);
    }
    ResetGuard guard(update);
    if (update.Step()) stored = rows_.Read(update);
    while (update.Step()) {
    }
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
  if (!stored) ThrowWhyUnchanged(RowIdAccess::Number(before.id));
  return *stored;
}

void SqliteTable::Delete(const Record& before) {
  if (readOnly_) throw errors::ReadOnly(name_);
  if (before.values.size() != info_.fields.size())
    throw errors::FieldCount(name_, info_.fields.size(), before.values.size());
  bool deleted = false;
  try {
    if (!delete_)
      delete_ = std::make_unique<Statement>(db_, "DELETE FROM " + QuoteIdentifier(info_.name) + " WHERE " +
                                                     info_.rowidName + " = ?1" + SameAsBefore(info_, 2) +
                                                     " RETURNING " + info_.rowidName);
    Statement& remove = *delete_;
    remove.Bind(1, RowIdAccess::Number(before.id));
    for (std::size_t i = 0; i < before.values.size(); ++i) remove.Bind(static_cast<int>(2 + i), before.values[i]);
    ResetGuard guard(remove);
    deleted = remove.Step();
    while (remove.Step()) {
    }
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
  if (!deleted) ThrowWhyUnchanged(RowIdAccess::Number(before.id));
}

void SqliteTable::ThrowWhyUnchanged(std::int64_t rowid) {
  if (Read(rowid)) throw errors::RecordChanged(name_);
  throw errors::RecordDeleted(name_);
}

std::unique_ptr<Table> SqliteTable::OpenReader() const {
  OpenOptions options;
  options.readOnly = true;
  options.busyTimeoutMs = 200;  // in the background: a held lock makes it give up, not wait
  return Open(file_, name_, options);
}

std::uint64_t SqliteTable::CountAll() {
  try {
    Statement count(db_, "SELECT count(*) FROM " + QuoteIdentifier(info_.name));
    ResetGuard guard(count);
    count.Step();
    return static_cast<std::uint64_t>(count.Int64(0));
  } catch (const SqliteFailure& f) {
    throw UseError(f, name_);
  }
}

// Without waiting: a tick in the GUI thread asks, and must never be held by another's lock.
std::int64_t SqliteTable::ChangeCounter() {
  try {
    if (!dataVersion_) dataVersion_ = std::make_unique<Statement>(db_, "PRAGMA data_version");
    struct Restore {
      LockWait& wait;
      int limitMs;
      ~Restore() { wait.SetLimit(limitMs); }
    } restore{wait_, wait_.limitMs()};
    wait_.SetLimit(0);
    ResetGuard guard(*dataVersion_);
    if (dataVersion_->Step()) changeCounter_ = dataVersion_->Int64(0);
    return changeCounter_;
  } catch (const SqliteFailure& f) {
    const int primary = f.code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return changeCounter_;
    throw UseError(f, name_);
  }
}

void SqliteTable::Interrupt() { sqlite3_interrupt(db_); }

}  // namespace engine
