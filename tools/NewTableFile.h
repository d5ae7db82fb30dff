// NewTableFile: a table file made complete under a temporary name in the target folder,
// then moved into place by Publish, which never replaces an existing file. Until then
// nobody sees a half-made table; a NewTableFile destroyed unpublished leaves nothing.
//   Building -> Published [Publish]     Building -> (removed) [destructor, or Publish failing]
//   Published -> (removed) [Withdraw: undo when a sibling file could not be published]
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/SqliteFile.h"

namespace admin {

class NewTableFile {
 public:
  // Creates the temporary file in WAL mode and runs the schema statements.
  NewTableFile(const std::filesystem::path& folder, const std::string& fileName,
               const std::vector<std::string>& schema);
  ~NewTableFile();
  NewTableFile(const NewTableFile&) = delete;
  NewTableFile& operator=(const NewTableFile&) = delete;

  SqliteFile& db() { return *db_; }
  const std::filesystem::path& target() const { return target_; }

  // Throws AdminError naming the file when it exists already.
  void Publish();
  void Withdraw();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<SqliteFile> db_;
  bool published_ = false;
};

// A table file, or the WAL or journal SQLite left beside one: anything that makes a
// new file of that name unsafe.
bool TableFileExists(const std::filesystem::path& file);

}  // namespace admin
