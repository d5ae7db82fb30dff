// Every message the engine gives, built here and nowhere else, so the wording stays
// one voice. Each function returns the EngineError to throw; context lines name the
// table, field, index or file involved ("Table: Main.db").
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/EngineError.h"

namespace engine::errors {

// A word a shell reads back as it is (quoted when it holds more than plain characters),
// for messages that name a command to run.
std::string ShellWord(const std::string& word);

// Aliases and the alias file.
enum class ConfigLine {  // what is wrong with a line of the alias file
  NotASetting,           // neither [NAME], KEY = VALUE nor a comment
  BeforeAnyAlias,        // a setting before the first [NAME]
  TooLong,               // more than the reader takes; it would be split
  NameTooLong,           // an alias name the reader would cut
  NulCharacter,          // the reader would stop at it
};
EngineError InitFailed(const std::filesystem::path& file, int line, ConfigLine problem);
EngineError ConfigUnreadable(const std::filesystem::path& file, const std::string& reason);
EngineError UnknownAlias(const std::string& alias, const std::filesystem::path& file);
EngineError UnknownDriver(const std::string& alias, const std::string& driver);
EngineError AliasPathMissing(const std::string& alias, const std::filesystem::path& path);
EngineError ConfigWriteFailed(const std::filesystem::path& file, const std::string& reason);
EngineError AliasPassword(const std::string& alias);
// Why an alias name, a key or a value cannot be written so that it reads back the same.
enum class Unwritable { Empty, Control, OuterBlank, Special, Comment, TooLong };
std::string UnwritableReason(std::string_view what, Unwritable why);  // what: "the alias name"
std::string ConfigReadsBackOtherwise(const std::string& alias);
// A later section of an alias already read, which is not used.
std::string RepeatedAlias(const std::filesystem::path& file, const std::string& name, int line,
                          const std::string& usedName, int usedLine);

// Opening tables. `table` is the name as asked for ("Main.db").
EngineError InvalidTableName(const std::string& table);
EngineError TableNotFound(const std::string& table, const std::filesystem::path& file);
EngineError TableLocked(const std::string& table);
EngineError NotADatabase(const std::string& table, const std::filesystem::path& file);
EngineError NoSuchTable(const std::string& table, const std::string& inner);
EngineError WithoutRowid(const std::string& table);
EngineError Corrupt(const std::string& table);
// Whether `error` says that the file of `table` itself is damaged or is no database (not
// that of another table the call read, such as a master's).
bool FileDamaged(const EngineError& error, const std::string& table);
EngineError CannotOpen(const std::string& table, const std::string& reason);

// A server's database and tables. `database` is the alias ("DB"); reason "" for a cancelled login.
EngineError CannotConnect(const std::string& database, const std::string& reason);
EngineError ConnectionLost(const std::string& where, const std::string& reason);
EngineError ServerTableNotFound(const std::string& table, const std::string& searched);
EngineError AmbiguousTable(const std::string& table, const std::string& first, const std::string& second);
// Why a server table opens read-only (Table::readOnlyReason), for messages and for the
// fixes duogrid-admin prints by reason.
std::string NoPrimaryKeyReason();
std::string ServerReadOnlyReason();
std::string MayNotWriteReason(const std::string& user);
// Why the server driver refuses a value before sending it (libpq would cut it at the NUL).
std::string NulCharacterOnServer();
// The server's own message, its DETAIL (if any) and its SQLSTATE as context lines.
EngineError ServerError(const std::string& table, const std::string& message, const std::string& detail,
                        const std::string& sqlstate);

// Indexes and cursors.
EngineError IndexNotFound(const std::string& table, const std::string& index);
EngineError IndexNotUsable(const std::string& table, const std::string& index, bool partial);
EngineError UnknownCollation(const std::string& table, const std::string& index, const std::string& collation);
EngineError InvalidRange(const std::string& table, const std::string& index);

// Writes.
EngineError KeyViolation(const std::string& table, const std::string& key);
EngineError RequiredField(const std::string& table, const std::string& field);
EngineError CheckFailed(const std::string& table, const std::string& check);
EngineError ForeignKey(const std::string& table);
EngineError Locked(const std::string& table);
EngineError RecordChanged(const std::string& table);
EngineError RecordDeleted(const std::string& table);
EngineError MasterChanged(const std::string& table, const std::string& master);
EngineError MasterDeleted(const std::string& table, const std::string& master);
EngineError ReadOnly(const std::string& table);
EngineError DiskFull(const std::string& table);
EngineError IoError(const std::string& table, const std::string& reason);
EngineError FieldCount(const std::string& table, std::size_t expected, std::size_t given);
EngineError Internal(const std::string& table, int code, const std::string& reason);

}  // namespace engine::errors
