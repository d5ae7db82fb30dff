#include "engine/Errors.h"

#include <cstdio>

namespace engine::errors {

namespace {
std::string TableLine(const std::string& table) { return "Table: " + table; }
std::string FileLine(const std::filesystem::path& file) { return "File: " + file.string(); }
std::string AliasLine(const std::string& alias) { return "Alias: " + alias; }
}  // namespace

EngineError InitFailed(const std::filesystem::path& file, int line) {
  char text[128];
  std::snprintf(text, sizeof text,
                "An error occurred while attempting to initialize the database engine (error $%.4x)",
                static_cast<unsigned>(Status::InitFailed));
  return {Status::InitFailed, text,
          {"Alias file: " + file.string(), "Line " + std::to_string(line) + " cannot be read as a setting"}};
}

EngineError ConfigUnreadable(const std::filesystem::path& file, const std::string& reason) {
  return {Status::ConfigUnreadable, "Cannot read the alias file", {"Alias file: " + file.string(), reason}};
}

EngineError UnknownAlias(const std::string& alias, const std::filesystem::path& file) {
  return {Status::UnknownAlias, "Unknown alias: " + alias, {"Alias file: " + file.string()}};
}

EngineError UnknownDriver(const std::string& alias, const std::string& driver) {
  return {Status::UnknownDriver,
          driver.empty() ? "The alias names no driver" : "Unknown driver: " + driver,
          {AliasLine(alias)}};
}

EngineError AliasPathMissing(const std::string& alias, const std::filesystem::path& path) {
  if (path.empty()) return {Status::AliasPathMissing, "The alias names no folder", {AliasLine(alias)}};
  return {Status::AliasPathMissing, "The folder of the alias does not exist",
          {AliasLine(alias), "Path: " + path.string()}};
}

EngineError ConfigWriteFailed(const std::filesystem::path& file, const std::string& reason) {
  return {Status::ConfigWriteFailed, "Cannot write the alias file", {"Alias file: " + file.string(), reason}};
}

EngineError InvalidTableName(const std::string& table) {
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

EngineError CannotOpen(const std::string& table, const std::string& reason) {
  return {Status::CannotOpen, "Cannot open the table", {TableLine(table), reason}};
}

EngineError IndexNotFound(const std::string& table, const std::string& index) {
  return {Status::IndexNotFound, "Index does not exist", {TableLine(table), "Index: " + index}};
}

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

EngineError ReadOnly(const std::string& table) {
  return {Status::ReadOnly, "Table is read-only", {TableLine(table)}};
}

EngineError DiskFull(const std::string& table) {
  return {Status::DiskFull, "The disk is full", {TableLine(table)}};
}

EngineError IoError(const std::string& table, const std::string& reason) {
  return {Status::IoError, "Cannot read or write the table's file", {TableLine(table), reason}};
}

EngineError FieldCount(const std::string& table, std::size_t expected, std::size_t given) {
  return {Status::FieldCount, "Wrong number of field values",
          {TableLine(table),
           "Expected " + std::to_string(expected) + ", given " + std::to_string(given)}};
}

EngineError Internal(const std::string& table, int code, const std::string& reason) {
  return {Status::Internal, "Database engine failure",
          {TableLine(table), reason + " (SQLite " + std::to_string(code) + ")"}};
}

}  // namespace engine::errors
