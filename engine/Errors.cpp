/*
 * Turns the facts of a failure into an EngineError (a status, a headline and context lines) or
 * into a plain reason string for a caller to place in a message. The functions share no state and
 * throw no EngineError themselves: the caller throws what it gets back. The small line builders at
 * the top give context lines their labels. One of those labels is also read back: FileDamaged
 * recognises a table by comparing whole context lines, so the wording of that line is part of the
 * logic and not only display text.
 */
#include "engine/Errors.h"

#include <algorithm>
#include <cstdio>

#include "engine/AliasConfig.h"

namespace engine::errors {

namespace {
// Corrupt and NotADatabase write this line and FileDamaged looks for it, so all three must go on
// using this one function; a label spelled out by hand in one of them would break the match.
std::string TableLine(const std::string& table) { return "Table: " + table; }
std::string FileLine(const std::filesystem::path& file) { return "File: " + file.string(); }
std::string AliasLine(const std::string& alias) { return "Alias: " + alias; }
}  // namespace

// An empty word fails the first test and comes out as '', so the command still has an argument in
// that place.
std::string ShellWord(const std::string& word) {
  // Only characters on this list pass bare. Blanks, quotes, $, * and the bytes of non-ASCII
  // letters are not on it, so a word holding one of them is quoted as a whole.
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.,:+-/@%") ==
                           std::string::npos)
    return word;
  std::string quoted = "'";
  // Within single quotes a shell takes everything literally except the single quote itself. Each
  // one therefore closes the quoting, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

EngineError InitFailed(const std::filesystem::path& file, int line, ConfigLine problem) {
  // The fixed text takes 78 characters and a 32-bit code at most 8 hex digits, so 128 bytes hold
  // it with its final NUL. A much longer wording would be cut by snprintf, not written past the
  // end.
  char text[128];
  // %.4x pads the code to at least four lower-case hex digits (0x2b would show as $002b). It reads
  // an unsigned int, hence the cast of the status.
  std::snprintf(text, sizeof text,
                "An error occurred while attempting to initialize the database engine (error $%.4x)",
                static_cast<unsigned>(Status::InitFailed));
  std::string what;
  switch (problem) {
    case ConfigLine::NotASetting: what = "is neither [ALIAS NAME], KEY = VALUE nor a comment"; break;
    case ConfigLine::BeforeAnyAlias: what = "is a setting before the first [ALIAS NAME]"; break;
    // The limits come from AliasConfig's constants, so the message follows when they change.
    case ConfigLine::TooLong: what = "is longer than " + std::to_string(AliasConfig::kMaxLine) + " characters"; break;
    case ConfigLine::NameTooLong:
      what = "names an alias longer than " + std::to_string(AliasConfig::kMaxName) + " characters";
      break;
    case ConfigLine::NulCharacter: what = "holds a NUL character"; break;
  }
  // The braces call EngineError's constructor directly, which compiles only while that constructor
  // is not explicit; the other functions here rely on the same.
  return {Status::InitFailed, text,
          {"Alias file: " + file.string(), "Line " + std::to_string(line) + " " + what + ": correct it or remove it"}};
}

EngineError ConfigUnreadable(const std::filesystem::path& file, const std::string& reason) {
  return {Status::ConfigUnreadable, "Cannot read the alias file", {"Alias file: " + file.string(), reason}};
}

// The headline shows the alias as given, but the command passes it through ShellWord, so that a
// name with a blank stays one argument: My Data becomes 'My Data'.
EngineError UnknownAlias(const std::string& alias, const std::filesystem::path& file) {
  // Ends with ")" so that the error box adds no "." to the command.
  return {Status::UnknownAlias,
          "Unknown alias: " + alias,
          {"Alias file: " + file.string(),
           "To create it: duogrid-admin alias set " + ShellWord(alias) + " --path FOLDER (the folder of its tables)"}};
}

EngineError UnknownDriver(const std::string& alias, const std::string& driver) {
  // An empty name gets its own headline, since "Unknown driver: " would end in nothing.
  return {Status::UnknownDriver,
          driver.empty() ? "The alias names no driver" : "Unknown driver: " + driver,
          {AliasLine(alias)}};
}

EngineError AliasPathMissing(const std::string& alias, const std::filesystem::path& path) {
  // An empty path means that no folder was given, so there is no Path line to show. Both cases
  // carry the same status; only the text tells them apart.
  if (path.empty()) return {Status::AliasPathMissing, "The alias names no folder", {AliasLine(alias)}};
  return {Status::AliasPathMissing, "The folder of the alias does not exist",
          {AliasLine(alias), "Path: " + path.string()}};
}

EngineError ConfigWriteFailed(const std::filesystem::path& file, const std::string& reason) {
  return {Status::ConfigWriteFailed, "Cannot write the alias file", {"Alias file: " + file.string(), reason}};
}

// Takes the alias alone and not the password, so the value cannot end up in a message.
EngineError AliasPassword(const std::string& alias) {
  return {Status::AliasPassword, "The alias must not hold a password",
          {AliasLine(alias), "Remove its PASSWORD line: the server's password file (~/.pgpass) or the login dialog supplies it"}};
}

std::string UnwritableReason(std::string_view what, Unwritable why) {
  // The subject opens the sentence: "the alias name" with Empty gives "the alias name must not be
  // empty".
  std::string text(what);
  switch (why) {
    case Unwritable::Empty: return text + " must not be empty";
    case Unwritable::Control: return text + " must not hold a line break, tab or other control character";
    case Unwritable::OuterBlank: return text + " must not begin or end with a blank";
    case Unwritable::Special: return text + " must not hold [ ] = ; #";
    case Unwritable::Comment: return text + " must not hold a ; after a blank (it would start a comment)";
    case Unwritable::TooLong: return text + " is too long for a line of the alias file";
  }
  // Reached only by a value outside the enumerators; the subject then comes back alone.
  return text;
}

// Only words the promise that the file is unchanged; the caller has to have kept it.
std::string ConfigReadsBackOtherwise(const std::string& alias) {
  return "The alias " + alias + " would not read back as it was written; the file is left as it was";
}

std::string RepeatedAlias(const std::filesystem::path& file, const std::string& name, int line,
                          const std::string& usedName, int usedLine) {
  const std::string used = std::to_string(usedLine), unused = std::to_string(line);
  return file.string() + " line " + unused + ": [" + name + "] repeats the alias [" + usedName + "] of line " + used +
         " (alias names compare without regard to letter case): the settings under line " + used +
         " are used, those under line " + unused + " are not; remove or rename one of the two sections";
}

EngineError InvalidTableName(const std::string& table) {
  // The quotes make an empty name or an outer blank visible, so this line differs from
  // TableLine's.
  return {Status::InvalidTableName, "Invalid table name", {"Table: '" + table + "'"}};
}

EngineError TableNotFound(const std::string& table, const std::filesystem::path& file) {
  return {Status::TableNotFound, "Table does not exist", {TableLine(table), FileLine(file)}};
}

EngineError TableLocked(const std::string& table) {
  return {Status::TableLocked, "Table is locked by another process", {TableLine(table)}};
}

EngineError NotADatabase(const std::string& table, const std::filesystem::path& file) {
  return {Status::NotADatabase, "The table's file is not a database", {TableLine(table), FileLine(file)}};
}

EngineError NoSuchTable(const std::string& table, const std::string& inner) {
  return {Status::NoSuchTable, "The file holds no table named " + inner, {TableLine(table)}};
}

EngineError WithoutRowid(const std::string& table) {
  return {Status::WithoutRowid, "Tables without a rowid are not supported", {TableLine(table)}};
}

EngineError Corrupt(const std::string& table) {
  return {Status::Corrupt, "The table's file is damaged", {TableLine(table)}};
}

bool FileDamaged(const EngineError& error, const std::string& table) {
  if (error.status() != Status::Corrupt && error.status() != Status::NotADatabase) return false;
  const std::vector<std::string>& context = error.context();
  // The whole line must match, letter case included, so `table` has to be spelled as it was when
  // the error was built. An error from Corrupt("Orders.db") gives false for "Main.db".
  return std::find(context.begin(), context.end(), TableLine(table)) != context.end();
}

EngineError CannotOpen(const std::string& table, const std::string& reason) {
  return {Status::CannotOpen, "Cannot open the table", {TableLine(table), reason}};
}

EngineError CannotConnect(const std::string& database, const std::string& reason) {
  std::vector<std::string> context;
  // Without this test an empty reason would leave a blank context line.
  if (!reason.empty()) context.push_back(reason);
  return {Status::CannotConnect, "Cannot connect to database '" + database + "'", std::move(context)};
}

// `where` becomes a context line as it stands, so the caller supplies any label it needs.
EngineError ConnectionLost(const std::string& where, const std::string& reason) {
  return {Status::ConnectionLost, "The connection to the database server was lost", {where, reason}};
}

// Shares its status with TableNotFound, so callers treat both alike; the second line says where
// the search went instead of naming a file.
EngineError ServerTableNotFound(const std::string& table, const std::string& searched) {
  return {Status::TableNotFound, "Table does not exist", {TableLine(table), "Searched: " + searched}};
}

EngineError AmbiguousTable(const std::string& table, const std::string& first, const std::string& second) {
  return {Status::AmbiguousTable, "Two tables have the name without regard to case",
          {TableLine(table), "Tables: " + first + ", " + second}};
}

std::string NoPrimaryKeyReason() {
  return "The table has no primary key, so a record cannot be told apart from an equal one";
}

std::string ServerReadOnlyReason() { return "The server takes no writes (a standby, or a read-only session)"; }

std::string MayNotWriteReason(const std::string& user) { return "The user " + user + " may not write the table"; }

std::string NulCharacterOnServer() { return "A text holding a NUL character cannot be stored on the database server"; }

EngineError ServerError(const std::string& table, const std::string& message, const std::string& detail,
                        const std::string& sqlstate) {
  // The table and the message come first, the optional lines after. With no detail the SQLSTATE
  // moves up to third place, so find it by its label, not by its position.
  std::vector<std::string> context{TableLine(table), message};
  if (!detail.empty()) context.push_back(detail);
  if (!sqlstate.empty()) context.push_back("SQLSTATE: " + sqlstate);
  return {Status::ServerError, "Database server error", std::move(context)};
}

EngineError IndexNotFound(const std::string& table, const std::string& index) {
  return {Status::IndexNotFound, "Index does not exist", {TableLine(table), "Index: " + index}};
}

// `partial` false means an index over an expression; the status is the same for both.
EngineError IndexNotUsable(const std::string& table, const std::string& index, bool partial) {
  return {Status::IndexNotUsable,
          partial ? "An index over part of the table cannot order it" : "An index over an expression cannot order the table",
          {TableLine(table), "Index: " + index}};
}

EngineError UnknownCollation(const std::string& table, const std::string& index, const std::string& collation) {
  return {Status::IndexNotUsable, "The index compares with a collation the engine does not know",
          {TableLine(table), "Index: " + index, "Collation: " + collation}};
}

EngineError InvalidRange(const std::string& table, const std::string& index) {
  // An empty index name stands for the order by rowid and is shown as "(rowid)".
  return {Status::InvalidRange, "The range has more values than the index has fields",
          {TableLine(table), "Index: " + (index.empty() ? std::string("(rowid)") : index)}};
}

EngineError KeyViolation(const std::string& table, const std::string& key) {
  return {Status::KeyViolation, "Key violation", {TableLine(table), "Key: " + key}};
}

EngineError RequiredField(const std::string& table, const std::string& field) {
  return {Status::RequiredField, "Field value required", {TableLine(table), "Field: " + field}};
}

EngineError CheckFailed(const std::string& table, const std::string& check) {
  return {Status::CheckFailed, "The record fails a check of the table", {TableLine(table), "Check: " + check}};
}

EngineError ForeignKey(const std::string& table) {
  return {Status::ForeignKey, "The record's link to another table is not valid", {TableLine(table)}};
}

EngineError Locked(const std::string& table) {
  return {Status::Locked, "Table is busy: another process holds its lock", {TableLine(table)}};
}

EngineError RecordChanged(const std::string& table) {
  return {Status::RecordChanged, "The record was changed by another user", {TableLine(table)}};
}

EngineError RecordDeleted(const std::string& table) {
  return {Status::RecordDeleted, "The record was deleted by another user", {TableLine(table)}};
}

// Has a status apart from RecordChanged, so that a caller can tell a change to the master from one
// to the record itself.
EngineError MasterChanged(const std::string& table, const std::string& master) {
  return {Status::MasterChanged, "The master record was changed by another user", {TableLine(table), "Master: " + master}};
}

EngineError MasterDeleted(const std::string& table, const std::string& master) {
  return {Status::MasterDeleted, "The master record was deleted by another user", {TableLine(table), "Master: " + master}};
}

EngineError ReadOnly(const std::string& table) {
  return {Status::ReadOnly, "Table is read-only", {TableLine(table)}};
}

EngineError DiskFull(const std::string& table) {
  return {Status::DiskFull, "The disk is full", {TableLine(table)}};
}

EngineError IoError(const std::string& table, const std::string& reason) {
  return {Status::IoError, "Cannot read or write the table's file", {TableLine(table), reason}};
}

// Both counts have the same type, so the compiler will not notice them swapped: 5 and then 4 reads
// "Expected 5, given 4".
EngineError FieldCount(const std::string& table, std::size_t expected, std::size_t given) {
  return {Status::FieldCount, "Wrong number of field values",
          {TableLine(table),
           "Expected " + std::to_string(expected) + ", given " + std::to_string(given)}};
}

// The code is always labelled as SQLite's, so pass only a SQLite result code here; server failures
// go through ServerError.
EngineError Internal(const std::string& table, int code, const std::string& reason) {
  return {Status::Internal, "Database engine failure",
          {TableLine(table), reason + " (SQLite " + std::to_string(code) + ")"}};
}

}  // namespace engine::errors
