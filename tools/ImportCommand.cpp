// import: a CSV file's records added to a table, all or none. The header names the fields
// (ImportRules); each record is read (CsvReader), checked and cut as a post in the program
// would be (ImportRules) and written (ImportTarget), all in one transaction, committed
// only when the whole file was read and every record taken: a file that fails anywhere,
// or an import killed at any moment, leaves the table as it was.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/AliasConfig.h"
#include "engine/Database.h"
#include "engine/Names.h"
#include "engine/PgErrors.h"
#include "engine/Errors.h"
#include "engine/PgSchema.h"
#include "tools/AdminError.h"
#include "tools/Commands.h"
#include "tools/CsvReader.h"
#include "tools/ImportRules.h"
#include "tools/ImportTarget.h"
#include "tools/Progress.h"
#include "tools/ServerTables.h"
#include "tools/TerminalLogin.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// Owns the open file for as long as the CsvReader reads from it. A failed open throws from the
// constructor, so the destructor never runs with a null file; copying is deleted because two
// owners would close the same file twice.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw AdminError("cannot read " + path + ": " + std::strerror(errno));
  }
  ~InputFile() { std::fclose(file_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// The size only feeds the progress display, so a size that cannot be read becomes 0 instead of
// stopping the import.
std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// Reads every record into `target`; returns how many. Nothing is committed here.
std::uint64_t Load(CsvReader& csv, ImportRules& rules, ImportTarget& target, std::uint64_t fileBytes) {
  // The limits go in before the first record is read, so they hold from the first record on.
  csv.SetLimits(rules.Limits());
  Progress progress("bytes", fileBytes);
  engine::Values values;
  std::uint64_t records = 0;
  while (csv.Next(values)) {
    // Apply may shorten values in place, so it must run before Add, which has to receive the
    // checked and cut text. Both get the reader's line, so that an error can name it.
    rules.Apply(values, csv.line());
    target.Add(values, csv.line());
    ++records;
    progress.Update(csv.bytesRead());
  }
  return records;
}

// Returns only after the commit. The rules are handed back through the reference because the
// caller reports how many values were cut once the import is done.
std::uint64_t IntoSqlite(const std::string& alias, const ImportOptions& options, CsvReader& csv,
                         std::unique_ptr<ImportRules>& rules) {
  const engine::Database db = engine::Database::OpenAlias(alias, TerminalLogin());
  engine::TableInfo info;
  {
    // The table is opened here just to learn its fields and whether it can be written. It is
    // released at the end of this block, before the import's own target is made for the same file;
    // info is a copy and outlives it.
    const std::unique_ptr<engine::Table> table = db.OpenTable(options.table);
    if (table->readOnly()) throw engine::errors::ReadOnly(options.table);
    info = table->info();
  }
  // The rules are built before the target, so a header that does not fit the table is refused
  // before any target exists.
  rules = std::make_unique<ImportRules>(info, options.table, csv.header(), options.cut);
  const std::unique_ptr<ImportTarget> target =
      SqliteImport(fs::path(db.Location()) / options.table, options.table, info, rules->fields());
  const std::uint64_t records = Load(csv, *rules, *target, SizeOf(options.file));
  // Reached only when Load returned normally. An exception from it destroys the target without
  // Commit, which drops everything written.
  target->Commit();
  return records;
}

std::uint64_t IntoServer(const engine::Alias& alias, const ImportOptions& options, CsvReader& csv,
                         std::unique_ptr<ImportRules>& rules) {
  // Declared outside the try block because the handler below still needs the connection to
  // describe the server. The target, made inside the block, is destroyed before the handler runs.
  const std::unique_ptr<engine::PgConnection> server = ConnectServer(alias);
  try {
    const engine::PgTableSchema schema = engine::ReadPgSchema(*server, options.table);
    if (!schema.writable) {
      engine::EngineError readOnly = engine::errors::ReadOnly(options.table);
      // Keeps the status and message of the usual read-only error, but gives the schema's own
      // reason as its context.
      throw engine::EngineError(readOnly.status(), readOnly.message(), {schema.readOnlyReason});
    }
    rules = std::make_unique<ImportRules>(schema.info, options.table, csv.header(), options.cut);
    const std::unique_ptr<ImportTarget> target = ServerImport(*server, options.table, schema, rules->fields());
    const std::uint64_t records = Load(csv, *rules, *target, SizeOf(options.file));
    target->Commit();
    return records;
  } catch (const engine::PgFailure& failure) {
    throw engine::PgUseError(failure, options.table, {}, server->Describe());
  }
}

}  // namespace

// Resolves the alias, opens the file and lets the alias's driver choose the path. Errors of the
// engine and of the tools both leave as AdminError, with a last line telling the user that the
// table did not change.
int Import(const std::string& aliasName, const ImportOptions& options) {
  try {
    const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
    const engine::Alias& alias = config.Resolve(aliasName);
    InputFile input(options.file);
    CsvReader csv(input.get());
    std::unique_ptr<ImportRules> rules;
    const std::uint64_t records = engine::EqualNoCase(alias.driver, engine::kPostgresDriver)
                                      ? IntoServer(alias, options, csv, rules)
                                      : IntoSqlite(aliasName, options, csv, rules);
    std::cout << "Imported " << Thousands(records) << " records into " << options.table;
    // Both paths set rules before they return, so the pointer is never null here.
    if (rules->cutValues() > 0)
      std::cout << "; " << Thousands(rules->cutValues()) << " values were cut to fit their fields, the first on line "
                << rules->firstCutLine();
    std::cout << '\n';
    return 0;
  } catch (const engine::EngineError& error) {
    throw AdminError(EngineErrorText(error) + "\nNothing was imported into " + options.table + ".");
  } catch (const AdminError& error) {
    throw AdminError(std::string(error.what()) + "\nNothing was imported into " + options.table + ".");
  }
}

}  // namespace admin
