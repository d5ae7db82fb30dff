#include "tools/NewTableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "tools/AdminError.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& file) {
  std::error_code error;
  return fs::symlink_status(file, error).type() != fs::file_type::not_found;
}

void RemoveWithSidecars(const fs::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ignored);
}

}  // namespace

bool TableFileExists(const fs::path& file) {
  return Exists(file) || Exists(file.string() + "-wal") || Exists(file.string() + "-journal");
}

NewTableFile::NewTableFile(const fs::path& folder, const std::string& fileName,
                           const std::vector<std::string>& schema)
    : target_(folder / fileName),
      temporary_(folder / ("." + fileName + ".new-" + std::to_string(getpid()))) {
  RemoveWithSidecars(temporary_);
  try {
    db_ = std::make_unique<SqliteFile>(temporary_, SqliteFile::Mode::Create);
    db_->Exec("PRAGMA journal_mode=WAL");
    db_->Exec("BEGIN");
    for (const std::string& sql : schema) db_->Exec(sql);
    db_->Exec("COMMIT");
  } catch (const std::exception& error) {
    db_.reset();
    RemoveWithSidecars(temporary_);
    throw AdminError("cannot create " + target_.string() + " (as " + temporary_.filename().string() +
                     " first): " + error.what());
  }
}

NewTableFile::~NewTableFile() {
  db_.reset();
  if (!published_) RemoveWithSidecars(temporary_);
}

void NewTableFile::Publish() {
  // Closing checkpoints the WAL into the file and removes it; the file stays in WAL mode.
  db_->Close();
  db_.reset();
  if (TableFileExists(target_)) throw AdminError(target_.string() + " exists already; it is left as it is");
  // RENAME_NOREPLACE makes the check and the move one step, so a file made meanwhile
  // by someone else is not replaced either.
  if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EEXIST) throw AdminError(target_.string() + " exists already; it is left as it is");
    if (error != EINVAL && error != ENOSYS)
      throw AdminError(target_.string() + ": cannot create: " + std::strerror(error));
    std::error_code renameError;
    fs::rename(temporary_, target_, renameError);  // a file system without RENAME_NOREPLACE
    if (renameError) throw AdminError(target_.string() + ": cannot create: " + renameError.message());
  }
  published_ = true;
  // The new name is durable only once the folder itself is synced.
  if (int folder = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void NewTableFile::Withdraw() {
  if (!published_) return;
  RemoveWithSidecars(target_);
  published_ = false;
}

}  // namespace admin

