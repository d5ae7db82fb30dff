// A SQLite VFS shim for tests: it passes every call to the real VFS, counts the
// writes, syncs and truncates of every file (database, WAL, journal), and can make the
// Nth one from now fail with a chosen result code (SQLITE_FULL, SQLITE_IOERR, ...). While
// installed it is the default VFS, so every connection a test opens goes through it.
//   uninstalled -> installed [Install]; installed -> uninstalled [Uninstall, ~Scope]
#pragma once

namespace engine::testing {

enum class FaultOp { Write, Sync, Truncate };

class FaultVfs {
 public:
  static constexpr const char* kName = "duogrid-fault";

  static void Install();    // registers the shim (once) and makes it the default
  static void Uninstall();  // makes the real VFS the default again; clears any fault

  // The nth call (1 = the next one) of `op` fails with `code`, and so does every one
  // after it when `sticky` (a disk that stays full). n = 0 clears the fault.
  static void FailNth(FaultOp op, int n, int code, bool sticky = false);
  static void Clear();
  static int Calls(FaultOp op);  // calls of op since the last FailNth or Clear
  static int Failures();         // calls failed since the last FailNth or Clear

  // Installs on construction, uninstalls on destruction.
  struct Scope {
    Scope() { Install(); }
    ~Scope() { Uninstall(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

}  // namespace engine::testing
