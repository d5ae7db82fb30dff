/*
 * Keeps the address of each thread's latest throw and resolves it to a module and offset only when
 * asked.
 */
#include "forms/ThrowSite.h"

#include <dlfcn.h>

#include <filesystem>

namespace forms {

namespace {

thread_local void* lastThrowAddress = nullptr;

std::string BaseName(const char* path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

void NoteThrowSite(void* address) noexcept { lastThrowAddress = address; }

ThrowSite LastThrowSite() {
  ThrowSite site;
  Dl_info info{};
  if (lastThrowAddress != nullptr && dladdr(lastThrowAddress, &info) != 0 &&
      info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    site.module = BaseName(info.dli_fname);
    // Subtracting the load base makes the offset the same in every run: 0x7f0000001234 in a module
    // loaded at 0x7f0000000000 gives 0x1234.
    site.offset = reinterpret_cast<std::uintptr_t>(lastThrowAddress) -
                  reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return site;
  }
  // With no module found, the raw address stands as the offset, 0 if no throw was noted. The
  // error_code overload leaves the name empty on failure instead of throwing.
  std::error_code error;
  site.module = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  site.offset = reinterpret_cast<std::uintptr_t>(lastThrowAddress);
  return site;
}

}  // namespace forms
