/*
 * Makes the folder and points the engine's configuration at it, then opens up permissions again
 * before deleting the tree.
 */
#include "engine/tests/support/ScratchFolder.h"

#include "engine/tests/support/Unwritable.h"

#include <stdlib.h>

#include <stdexcept>

namespace engine::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "duogrid-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, hence the modifiable string.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::setenv("DUOGRID_ENGINE_CONFIG", configFile().c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
  // Errors land here and are ignored, so that cleaning up does not throw from the destructor.
  std::error_code ec;
  // A file or folder a test made unwritable would outlive the folder otherwise.
  MakeWritable(path_);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    MakeWritable(it->path());
  std::filesystem::remove_all(path_, ec);
}

}  // namespace engine::testing
