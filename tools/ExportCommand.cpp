// export: a table's records as CSV (CsvWriter), the field names first, in the table's
// order (its primary key, else its rowid or identity), read through the engine's cursor a
// page at a time, so memory stays flat whatever the table's size. With -o the file is
// written under a temporary name beside it and moved into place when complete: a failed
// export never leaves half a file under the name asked for.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/Cursor.h"
#include "engine/Database.h"
#include "tools/AdminError.h"
#include "tools/Commands.h"
#include "tools/CsvWriter.h"
#include "tools/Progress.h"
#include "tools/TerminalLogin.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPage = 2048;

// The output file while it is written: removed unless Keep moved it into place.
class OutputFile {
 public:
  explicit OutputFile(const fs::path& target)
      : target_(target),
        temporary_(target.parent_path() / ("." + target.filename().string() + ".export-" + std::to_string(getpid()))) {
    file_ = std::fopen(temporary_.c_str(), "wbx");
    if (!file_) throw AdminError("cannot write " + temporary_.string() + ": " + std::strerror(errno));
  }
  ~OutputFile() {
    if (file_) std::fclose(file_);
    std::error_code ignored;
    if (!kept_) fs::remove(temporary_, ignored);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const { return file_; }
  void Keep() {
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) throw AdminError("cannot write " + temporary_.string() + ": " + std::strerror(errno));
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error) throw AdminError("cannot write " + target_.string() + ": " + error.message());
    kept_ = true;
  }

 private:
  fs::path target_, temporary_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
};

std::uint64_t WriteRecords(engine::Table& table, CsvWriter& csv, bool showProgress) {
  std::vector<std::string> names;
  for (const engine::FieldInfo& field : table.info().fields) names.push_back(field.name);
  csv.Header(names);
  std::optional<Progress> progress;
  if (showProgress) progress.emplace("records", table.CountAll());
  const std::unique_ptr<engine::Cursor> cursor = table.OpenCursor();
  std::uint64_t written = 0;
  for (std::vector<engine::Record> page = cursor->First(kPage); !page.empty(); page = cursor->After(page.back(), kPage)) {
    for (const engine::Record& record : page) {
      csv.Record(record.values);
      if (progress) progress->Update(++written);
      else ++written;
    }
  }
  csv.Flush();
  return written;
}

}  // namespace

int Export(const std::string& alias, const ExportOptions& options) {
  const engine::Database db = engine::Database::OpenAlias(alias, TerminalLogin());
  engine::OpenOptions readOnly;
  readOnly.readOnly = true;
  const std::unique_ptr<engine::Table> table = db.OpenTable(options.table, readOnly);
  // The bar goes to the terminal, never into the CSV; nor over CSV shown on the same terminal.
  const bool showProgress = isatty(STDERR_FILENO) == 1 && (!options.output.empty() || isatty(STDOUT_FILENO) != 1);
  if (options.output.empty()) {
    CsvWriter csv(stdout);
    const std::uint64_t written = WriteRecords(*table, csv, showProgress);
    std::cerr << "Exported " << Thousands(written) << " records of " << options.table << '\n';
    return 0;
  }
  OutputFile output(options.output);
  CsvWriter csv(output.get());
  const std::uint64_t written = WriteRecords(*table, csv, showProgress);
  output.Keep();
  std::cout << "Exported " << Thousands(written) << " records of " << options.table << " to " << options.output << '\n';
  return 0;
}

}  // namespace admin
