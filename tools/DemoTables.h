// The names and the schema of the two tables the program works on, as duogrid-admin
// creates them: Main.db holding Main (M_Name, the key, compared without regard to case
// as the link to the lines is) and Child.db holding Child (C_Name, C_Info) with the index
// indC_Name over C_Name without regard to case. The same statements serve SQLite (names
// quoted) and the fixes check prints (names as a person types them, as in the README).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace admin {

inline const std::string kMainFile = "Main.db";
inline const std::string kMainTable = "Main";
inline const std::string kMasterField = "M_Name";
inline const std::string kChildFile = "Child.db";
inline const std::string kChildTable = "Child";
inline const std::string kNameField = "C_Name";
inline const std::string kInfoField = "C_Info";
inline const std::string kNameIndex = "indC_Name";

enum class Names { Quoted, Plain };

// The sample records of demo: a few names, and lines of them. "ANNA" differs from its
// master only in letter case, so only a case-blind index finds it under Anna; Clara
// has no lines.
const std::vector<std::string>& DemoNames();
const std::vector<std::pair<std::string, std::string>>& DemoLines();

std::vector<std::string> MainSchema(Names names = Names::Quoted);   // CREATE statements
std::vector<std::string> ChildSchema(Names names = Names::Quoted);  // the table, then its index
std::string ChildIndexSql(Names names = Names::Quoted);             // the index alone
std::string FieldSql(const std::string& field, Names names = Names::Quoted);  // "M_Name VARCHAR(30) ..."

}  // namespace admin
