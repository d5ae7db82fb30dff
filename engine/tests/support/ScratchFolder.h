// A fresh folder under the system's temporary folder for one test, removed with
// everything in it when the object goes. Also points DUOGRID_ENGINE_CONFIG at a file
// inside it, so a test never reads or writes the user's own alias file.
#pragma once
#include <filesystem>
#include <string>

namespace engine::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::filesystem::path configFile() const { return path_ / "engine.conf"; }

 private:
  std::filesystem::path path_;
};

}  // namespace engine::testing
