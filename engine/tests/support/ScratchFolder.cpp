#include "engine/tests/support/ScratchFolder.h"

#include <stdlib.h>

#include <stdexcept>

namespace engine::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "duogrid-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::setenv("DUOGRID_ENGINE_CONFIG", configFile().c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace engine::testing
