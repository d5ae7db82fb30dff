// The fixture of the duogrid-admin tests: a temporary folder with an alias file of
// its own (DUOGRID_ENGINE_CONFIG), the built binary run as a subprocess, and plain
// SQLite access to make and read table files without the tool.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace admin_test {

struct RunResult {
  int code = -1;  // the exit code; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

using Rows = std::vector<std::vector<std::string>>;  // NULL read as "NULL"

class AdminTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  RunResult Run(const std::vector<std::string>& args, const std::filesystem::path& cwd = {});
  // Starts a command without waiting for it, its stdout and stderr into `log` (to kill it).
  pid_t Start(const std::vector<std::string>& command, const std::filesystem::path& log);
  // A command line for bash, with the built duogrid-admin first on PATH.
  RunResult RunShell(const std::string& command);
  // alias set NAME --path <dir>/NAME, expected to succeed; returns the folder.
  std::filesystem::path MakeAlias(const std::string& name);

  static void Exec(const std::filesystem::path& file, const std::string& sql);  // creates the file
  // `attached`, when given, is attached to the connection as the schema "other".
  static Rows Query(const std::filesystem::path& file, const std::string& sql,
                    const std::filesystem::path& attached = {});
  static std::string QueryOne(const std::filesystem::path& file, const std::string& sql,
                              const std::filesystem::path& attached = {});
  static std::string ReadFile(const std::filesystem::path& file);
  // Every record of Main.db, then of Child.db, in the folder, each in rowid order.
  static Rows TableRecords(const std::filesystem::path& folder);

  std::filesystem::path dir_;
  std::filesystem::path config_;

 private:
  RunResult RunProgram(const std::vector<std::string>& command, const std::filesystem::path& cwd);
};

}  // namespace admin_test
