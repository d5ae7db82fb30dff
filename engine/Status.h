// Status codes of the engine. Every EngineError carries one; the data layer shows it
// as "Engine error $%.4x" when an error has no text. The high byte is the group.
// These numbers are part of the engine's interface: never renumber, only add.
#pragma once
#include <cstdint>

namespace engine {

enum class Status : std::uint16_t {
  Ok = 0x0000,

  // 0x21xx: configuration and aliases
  InitFailed = 0x2101,        // the alias file exists but cannot be parsed: the engine cannot start
  ConfigUnreadable = 0x2102,  // the alias file exists but cannot be read
  UnknownAlias = 0x2103,      // no section of that name (or no alias file at all)
  UnknownDriver = 0x2104,     // DRIVER is missing or names no driver we have
  AliasPathMissing = 0x2105,  // PATH is missing, or names no folder
  ConfigWriteFailed = 0x2106, // the alias file could not be written (duogrid-admin)
  AliasPassword = 0x2107,     // a server alias holds a password: never read, never used

  // 0x22xx: opening tables
  InvalidTableName = 0x2201,  // empty, absolute, with a path separator or ".."
  TableNotFound = 0x2202,     // no such file in the alias folder
  TableLocked = 0x2203,       // another process holds the file exclusively
  NotADatabase = 0x2204,      // the file is not a SQLite database
  NoSuchTable = 0x2205,       // the file holds no table named after its stem
  WithoutRowid = 0x2206,      // WITHOUT ROWID tables cannot be walked by identity
  Corrupt = 0x2207,           // "database disk image is malformed"
  CannotOpen = 0x2208,        // any other failure to open the file
  CannotConnect = 0x2209,     // the server cannot be reached, refused the login, or the login was cancelled
  AmbiguousTable = 0x220A,    // two server tables match the name without regard to case
  ConnectionLost = 0x220B,    // the server connection broke and could not be made again

  // 0x23xx: indexes and cursors
  IndexNotFound = 0x2301,     // no index of that name
  IndexNotUsable = 0x2302,    // an expression index cannot order a cursor
  InvalidRange = 0x2303,      // more range values than the index has fields

  // 0x24xx: writes
  KeyViolation = 0x2401,      // UNIQUE or PRIMARY KEY constraint
  RequiredField = 0x2402,     // NOT NULL constraint raised by SQLite itself
  CheckFailed = 0x2403,       // CHECK constraint
  ForeignKey = 0x2404,        // FOREIGN KEY constraint
  Locked = 0x2405,            // the busy timeout passed and the lock did not clear
  RecordChanged = 0x2406,     // another process changed the record since it was read
  RecordDeleted = 0x2407,     // another process deleted the record since it was read
  ReadOnly = 0x2408,          // the table was opened read-only
  DiskFull = 0x2409,
  IoError = 0x240A,
  FieldCount = 0x240B,        // values do not match the table's fields
  MasterChanged = 0x240C,     // the master record a detail's link was taken from was changed since it was read
  MasterDeleted = 0x240D,     // ... or deleted

  Internal = 0x2F01,          // any other SQLite failure (its message is kept)
  ServerError = 0x2F02,       // any other server failure (its message and SQLSTATE are kept)
};

}  // namespace engine
