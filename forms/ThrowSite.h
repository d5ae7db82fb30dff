// Where the last exception of this thread was thrown. The process's __cxa_throw is
// wrapped to note its caller's address, so that the last-resort box can name the module
// and the offset of the code that raised, as a fault address would.
#pragma once
#include <cstdint>
#include <string>

namespace forms {

struct ThrowSite {
  std::string module;       // file name without directory; the executable's when unknown
  std::uintptr_t offset = 0;  // the address as an offset into that module
};

// The site of the latest throw on this thread (rethrows keep it).
ThrowSite LastThrowSite();

}  // namespace forms
