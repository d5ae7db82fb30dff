/*
 * Gives each test a scratch folder and runs the built duogrid-admin against it in child processes.
 * SetUp points DUOGRID_ENGINE_CONFIG into that folder, and the children inherit the variable. Run
 * and RunShell both end in RunProgram, which waits for the child and reads its output back from
 * two files in the folder, so runs follow one another; Start returns at once and leaves the
 * waiting to its caller. The SQLite helpers open a connection for each call and close it before
 * they return or throw, so they hold no lock while the tool runs.
 */
#include "tools/tests/AdminRun.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace admin_test {

namespace fs = std::filesystem;

void AdminTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "duogrid-admin-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  // Only a path: neither the config folder nor the file is made. A test thus starts without an
  // alias file, and one that writes the file by hand has to create the folder first.
  config_ = dir_ / "config" / "engine.conf";
  setenv("DUOGRID_ENGINE_CONFIG", config_.c_str(), 1);
}

void AdminTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

RunResult AdminTest::Run(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> command{DUOGRID_ADMIN};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram(command, cwd);
}

// Gives the child's pid, or -1 when fork failed; the caller has to reap the child. command[0] must
// be a path, since execv does not search PATH.
pid_t AdminTest::Start(const std::vector<std::string>& command, const fs::path& log) {
  std::cout.flush();  // else the child would write the test's buffered output a second time
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> copies = command;
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
    execv(argv[0], argv.data());
    // _exit and not exit: the child is a copy of the test process, and exit would run that
    // process's exit handlers and flush its buffers.
    _exit(127);
  }
  return pid;
}

RunResult AdminTest::RunShell(const std::string& command) {
  const std::string path = fs::path(DUOGRID_ADMIN).parent_path().string() + ":" + std::getenv("PATH");
  // env sets PATH for this one child, leaving the test's own as it is, and finds bash on it, which
  // execv would not do.
  return RunProgram({"/usr/bin/env", "PATH=" + path, "bash", "-c", command}, {});
}

RunResult AdminTest::RunProgram(const std::vector<std::string>& command, const fs::path& cwd) {
  const fs::path outFile = dir_ / "stdout.txt", errFile = dir_ / "stderr.txt";
  std::vector<std::string> copies = command;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the tool is run as from a script, never prompting
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  // A failed fork or wait gives code -1 with empty texts. A child ended by a signal also keeps -1,
  // but its output is read.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  return result;
}

fs::path AdminTest::MakeAlias(const std::string& name) {
  fs::path folder = dir_ / name;
  RunResult r = Run({"alias", "set", name, "--path", folder.string()});
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The folder is
  // returned even when the command failed.
  EXPECT_EQ(r.code, 0) << r.err;
  return folder;
}

namespace {

sqlite3* OpenFile(const fs::path& file, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed. The
    // message belongs to the handle, so it is copied first.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error(file.string() + ": " + message);
  }
  return db;
}

}  // namespace

void AdminTest::Exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = OpenFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(file.string() + ": " + message + " in " + sql);
}

Rows AdminTest::Query(const fs::path& file, const std::string& sql, const fs::path& attached) {
  // Without the CREATE flag, so that a query on a missing table file throws and does not leave an
  // empty file behind.
  sqlite3* db = OpenFile(file, SQLITE_OPEN_READWRITE);
  if (!attached.empty()) {
    sqlite3_stmt* attach = nullptr;
    // The path is bound as a parameter, so a quote in it needs no escaping.
    sqlite3_prepare_v2(db, "ATTACH ?1 AS other", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, attached.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE) {
      sqlite3_close(db);
      throw std::runtime_error("cannot attach " + attached.string());
    }
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(file.string() + ": " + message + " in " + sql);
  }
  Rows rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      // SQLite converts numbers to text here and returns null for an SQL NULL; the text 'NULL' in
      // a record reads the same.
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
  }
  // Taken before finalize and close, after which the handle can no longer be asked. rc then tells
  // a finished query from one that broke off after some rows.
  std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error(file.string() + ": " + message + " in " + sql);
  return rows;
}

std::string AdminTest::QueryOne(const fs::path& file, const std::string& sql, const fs::path& attached) {
  Rows rows = Query(file, sql, attached);
  if (rows.empty() || rows[0].empty()) throw std::runtime_error("no result from " + sql);
  return rows[0][0];
}

Rows AdminTest::TableRecords(const fs::path& folder) {
  // The constant first column tells the two tables' rows apart in the joined list.
  Rows rows = Query(folder / "Main.db", "SELECT 'Main', rowid, M_Name FROM Main ORDER BY rowid");
  Rows lines = Query(folder / "Child.db", "SELECT 'Child', rowid, C_Name, C_Info FROM Child ORDER BY rowid");
  rows.insert(rows.end(), lines.begin(), lines.end());
  return rows;
}

// A file that cannot be opened reads as the empty text, just like an empty file.
std::string AdminTest::ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace admin_test
