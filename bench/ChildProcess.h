// ChildProcess: runs a program to its end with extra environment variables and hands
// back its exit status and what it wrote to stdout. Used to build the cached tables
// with duogrid-admin and to measure a whole process's peak memory in a fresh child.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ChildResult {
  int exitCode = -1;  // -1: killed by a signal or could not start
  std::string out;
};

// argv[0] is the program: a path, or a name looked up in PATH. stderr is passed through.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace bench
