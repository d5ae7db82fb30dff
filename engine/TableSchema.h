// Reads a table's structure from its file: fields, indexes in creation order with
// their fields, directions and collations. Only reads: safe on any file, and the
// first thing done with one, so a file that holds no such table is never changed.
#pragma once
#include <string>

#include "engine/TableInfo.h"

struct sqlite3;

namespace engine {

// `inner` is the SQLite table's name ("Main"), `table` the name asked for ("Main.db").
// Throws EngineError NoSuchTable or WithoutRowid; SqliteFailure for anything else.
TableInfo ReadTableSchema(sqlite3* db, const std::string& inner, const std::string& table);

// n of "VARCHAR(n)", "CHAR(n)" and the like; 0 for any other type.
std::size_t TextSize(const std::string& declaredType);

}  // namespace engine
