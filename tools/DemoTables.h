// The names and the schema of the two tables the program works on, as duogrid-admin
// creates them: Main.db holding Main (M_Name, the primary key) and Child.db holding
// Child (C_Name, C_Info) with the index indC_Name over C_Name without regard to case.
#pragma once
#include <string>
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

std::vector<std::string> MainSchema();   // CREATE statements, identifiers quoted
std::vector<std::string> ChildSchema();  // the table, then its index
std::string ChildIndexSql();             // the index alone

std::string InsertMasterSql();  // one bound parameter: M_Name
std::string InsertDetailSql();  // two: C_Name, C_Info

}  // namespace admin
