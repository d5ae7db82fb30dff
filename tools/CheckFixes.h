// The fix `check` prints under each MISSING or FAILED line (and under some warnings):
// the command or the SQL, as a sqlite3 command line, that mends it. Paths are quoted for
// the shell; the SQL is the same as the README's recipe.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TableInfo.h"

namespace admin::fixes {

// For an alias that does not resolve (`path`: the alias's folder, when it names one).
std::string Alias(const engine::EngineError& error, const std::string& alias, const std::filesystem::path& path);
// For a table that does not open. `bothMissing`: neither table file is there.
std::string OpenTable(const engine::EngineError& error, const std::filesystem::path& file, bool child,
                      const std::string& alias, bool bothMissing);
// For a table that opens read-only: chmod where that mends it; where it cannot (the file or
// its folder belongs to another user, or lies on a file system mounted read-only), who or
// what can, and the way round it: the tables copied into a folder of the user's own.
std::string Writable(const std::filesystem::path& file, const std::string& alias);
std::string AddField(const std::filesystem::path& file, const std::string& field);
// The index indC_Name, made anew when one of that name is there but cannot serve.
std::string NameIndex(const std::filesystem::path& child, bool exists);
// Main made again with the demo schema, keeping its names; only for a Main with no other field.
std::string RebuildMain(const std::filesystem::path& main);
// A file with damaged pages made anew from every record sqlite3 can still read (its .dump,
// committed also where the dump met damage), the damaged file kept beside it.
std::string Recover(const std::filesystem::path& file);

}  // namespace admin::fixes
