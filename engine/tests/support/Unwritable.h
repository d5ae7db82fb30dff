// A file or folder this process may not write, whoever it runs as: by its mode for a
// user, by the file system's immutable flag for root (whom modes do not stop; in a
// folder with the flag nothing can be made, not even by root). ScratchFolder makes
// everything in it writable again before it removes it. And a child process that runs
// as the unprivileged user nobody, to meet the modes a user meets.
#pragma once
#include <filesystem>
#include <functional>

namespace engine::testing {

bool MakeUnwritable(const std::filesystem::path& path);  // false when this machine cannot
void MakeWritable(const std::filesystem::path& path);

// Runs body in a forked child as user and group nobody (65534) and returns its exit
// code: body's result, 90 when the switch failed, 91 when body threw. Root only: -1
// for any other user. Whatever the child must reach must be open to others.
int RunAsNobody(const std::function<int()>& body);

}  // namespace engine::testing
