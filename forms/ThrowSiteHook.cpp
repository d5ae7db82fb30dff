// The __cxa_throw wrapper, linked only into programs (duogrid_throw_hook). The
// executable's definition comes first in symbol lookup, so every throw of the process
// passes here; the real one is found once with RTLD_NEXT.
#include <dlfcn.h>

#include <cstdlib>

#include "forms/ThrowSite.h"

namespace {

using CxaThrow = void (*)(void*, void*, void (*)(void*));

CxaThrow RealCxaThrow() {
  static const CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (real == nullptr) std::abort();  // no C++ runtime below us: nothing can be thrown
  return real;
}

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type,
                                         void (*destructor)(void*)) {
  forms::NoteThrowSite(__builtin_return_address(0));
  RealCxaThrow()(object, type, destructor);
  std::abort();  // the real __cxa_throw does not return
}
