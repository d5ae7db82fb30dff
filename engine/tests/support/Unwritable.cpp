/*
 * Both functions choose their means by the effective user id, so a path has to be restored under
 * the same kind of user that locked it: root's branch touches only the inode flag, the other only
 * mode bits.
 */
#include "engine/tests/support/Unwritable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace engine::testing {

namespace fs = std::filesystem;

namespace {

bool SetImmutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // A path already in the wanted state succeeds without a second ioctl.
  if (done && ((flags & FS_IMMUTABLE_FL) != 0) != on) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

bool MakeUnwritable(const fs::path& path) {
  if (::geteuid() == 0) return SetImmutable(path, true);
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
  // This replaces the whole mode; a folder keeps execute so its entries stay reachable.
  fs::permissions(path, folder ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_read, ec);
  return !ec;
}

void MakeWritable(const fs::path& path) {
  if (::geteuid() == 0) {
    SetImmutable(path, false);
    return;
  }
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace engine::testing
