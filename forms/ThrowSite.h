// Where the last exception of this thread was thrown, so that the last-resort box can
// name the module and the offset of the code that raised, as a fault address would.
// A program learns it only when it links the throw hook (the target duogrid_throw_hook,
// ThrowSiteHook.cpp), which wraps the process's __cxa_throw to note each throw's caller;
// nothing else (tests, benchmarks) has its throws wrapped.
#pragma once
#include <cstdint>
#include <string>

namespace forms {

struct ThrowSite {
  std::string module;       // file name without directory; the executable's when unknown
  std::uintptr_t offset = 0;  // the address as an offset into that module (0: not noted)
};

// The site of the latest throw on this thread (rethrows keep it).
ThrowSite LastThrowSite();

// Called by the throw hook with the address the throw came from.
void NoteThrowSite(void* address) noexcept;

}  // namespace forms
