// The __cxa_throw wrapper. The executable's definition comes first in symbol lookup, so
// every throw of the process passes here; the real one is found once with RTLD_NEXT.
#include "forms/ThrowSite.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace {

thread_local void* lastThrowAddress = nullptr;

using CxaThrow = void (*)(void*, void*, void (*)(void*));

CxaThrow RealCxaThrow() {
  static const CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (real == nullptr) std::abort();  // no C++ runtime below us: nothing can be thrown
  return real;
}

std::string BaseName(const char* path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type,
                                         void (*destructor)(void*)) {
  lastThrowAddress = __builtin_return_address(0);
  RealCxaThrow()(object, type, destructor);
  std::abort();  // the real __cxa_throw does not return
}

namespace forms {

ThrowSite LastThrowSite() {
  ThrowSite site;
  Dl_info info{};
  if (lastThrowAddress != nullptr && dladdr(lastThrowAddress, &info) != 0 &&
      info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    site.module = BaseName(info.dli_fname);
    site.offset = reinterpret_cast<std::uintptr_t>(lastThrowAddress) -
                  reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return site;
  }
  std::error_code error;
  site.module = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  site.offset = reinterpret_cast<std::uintptr_t>(lastThrowAddress);
  return site;
}

}  // namespace forms
