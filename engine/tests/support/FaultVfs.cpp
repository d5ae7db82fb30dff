/*
 * Stands between SQLite and the unix VFS and forwards each call, with a chance to fail writes,
 * truncates and syncs first. Open pairs the file object SQLite sees with the real one behind it,
 * and the file methods reach the real one through Real. Write, Truncate and Sync ask Trip before
 * forwarding. The counters and the armed fault are global, so they cover all files and connections
 * on the shim together. Install has to come before a connection is opened, since a connection
 * keeps the VFS it was opened with.
 */
#include "engine/tests/support/FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace engine::testing {

namespace {

constexpr std::size_t kOps = 3;  // FaultOp's values

// The arrays are indexed by FaultOp, so each kind of call has its own count and fault. They are
// atomic because connections on different threads may come through here at once.
struct Fault {
  std::atomic<int> calls[kOps]{};
  std::atomic<int> failAt[kOps]{};  // 0: no fault
  std::atomic<int> code[kOps]{};
  std::atomic<bool> sticky[kOps]{};
  std::atomic<int> failures{0};
};
Fault g_fault;
// Null until RegisterOnce has run, which also makes it the mark that g_vfs is filled in.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

// Our file: the header SQLite sees, followed by the real VFS's own file object.
struct ShimFile {
  // Must stay the first member: SQLite passes a pointer to it, and Real casts that pointer back to
  // the whole ShimFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// Counts a call of op; returns the code it must fail with, or SQLITE_OK.
int Trip(FaultOp op) {
  auto i = static_cast<std::size_t>(op);
  int call = ++g_fault.calls[i];
  int at = g_fault.failAt[i];
  // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless the fault is
  // sticky.
  if (at == 0 || call < at || (call > at && !g_fault.sticky[i])) return SQLITE_OK;
  ++g_fault.failures;
  return g_fault.code[i];
}

int Close(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), buf, n, off); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  // A tripped call returns before the real one, so a failed write leaves nothing in the file, not
  // even a part.
  if (int rc = Trip(FaultOp::Write)) return rc;
  return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = Trip(FaultOp::Truncate)) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (int rc = Trip(FaultOp::Sync)) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), off, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

// One method table per version the real files may report, so SQLite never calls a
// method the real file lacks.
sqlite3_io_methods MakeMethods(int version) {
  // Zeroed, so the methods of a higher version than asked for stay null.
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Unlock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  // Version 2 adds the shared memory that WAL uses, version 3 the memory-mapped reads.
  if (version >= 2) {
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
  }
  if (version >= 3) {
    m.xFetch = Fetch;
    m.xUnfetch = Unfetch;
  }
  return m;
}
// Version v sits at index v - 1. The tables are static because open files keep pointing at them.
sqlite3_io_methods g_methods[3] = {MakeMethods(1), MakeMethods(2), MakeMethods(3)};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  shim->base.pMethods = nullptr;
  // The real file object starts right behind the shim, in the one block SQLite allocates from
  // szOsFile.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->real->pMethods = nullptr;
  int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
  // SQLite calls xClose whenever the methods are set, even after a failed open. Ours are therefore
  // set exactly when the real ones are, whatever rc says.
  if (shim->real->pMethods) {
    int version = shim->real->pMethods->iVersion;
    // Clamps the version to the tables there are: 0 uses the first, 2 the second, 4 the third.
    shim->base.pMethods = &g_methods[(version < 1 ? 1 : version > 3 ? 3 : version) - 1];
  }
  return rc;
}

// These calls pass g_real in place of the shim, because the real VFS expects its own object as
// first argument.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

void RegisterOnce() {
  if (g_real) return;
  sqlite3_initialize();
  // Looked up by name, so it is the real one whatever the default is.
  g_real = sqlite3_vfs_find("unix");
  if (!g_real) throw std::runtime_error("no unix VFS");
  // Version 2 covers xCurrentTimeInt64; the system call methods of version 3 are not offered.
  g_vfs.iVersion = 2;
  // Room for both objects; with less, the real VFS would write past the end of SQLite's block.
  g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_vfs.mxPathname = g_real->mxPathname;
  g_vfs.zName = FaultVfs::kName;
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xDlOpen = DlOpen;
  g_vfs.xDlError = DlError;
  g_vfs.xDlSym = DlSym;
  g_vfs.xDlClose = DlClose;
  g_vfs.xRandomness = Randomness;
  g_vfs.xSleep = Sleep;
  g_vfs.xCurrentTime = CurrentTime;
  g_vfs.xGetLastError = GetLastError;
  g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
}

}  // namespace

void FaultVfs::Install() {
  RegisterOnce();
  Clear();
  // The 1 makes it the default. Registering it again later is allowed and does just that.
  sqlite3_vfs_register(&g_vfs, 1);
}

void FaultVfs::Uninstall() {
  Clear();
  // The shim stays registered, so connections still open on it go on working. Without an earlier
  // Install there is no real VFS to restore.
  if (g_real) sqlite3_vfs_register(g_real, 1);
}

void FaultVfs::FailNth(FaultOp op, int n, int code, bool sticky) {
  // Resets the counts first, so n is counted from this call on.
  Clear();
  auto i = static_cast<std::size_t>(op);
  g_fault.code[i] = code;
  g_fault.sticky[i] = sticky;
  // Set last, because a nonzero value arms the fault and Trip then reads code and sticky.
  g_fault.failAt[i] = n;
}

void FaultVfs::Clear() {
  // The code may keep its old value: Trip reads it only when failAt is nonzero.
  for (std::size_t i = 0; i < kOps; ++i) {
    g_fault.calls[i] = 0;
    g_fault.failAt[i] = 0;
    g_fault.sticky[i] = false;
  }
  g_fault.failures = 0;
}

int FaultVfs::Calls(FaultOp op) { return g_fault.calls[static_cast<std::size_t>(op)]; }
int FaultVfs::Failures() { return g_fault.failures; }

}  // namespace engine::testing
