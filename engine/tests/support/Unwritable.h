// A file or folder this process may not write, whoever it runs as: by its mode for a
// user, by the file system's immutable flag for root (whom modes do not stop; in a
// folder with the flag nothing can be made, not even by root). ScratchFolder makes
// everything in it writable again before it removes it.
#pragma once
#include <filesystem>

namespace engine::testing {

bool MakeUnwritable(const std::filesystem::path& path);  // false when this machine cannot
void MakeWritable(const std::filesystem::path& path);

}  // namespace engine::testing
