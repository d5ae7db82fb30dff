/*
 * Holds the sample records and builds the CREATE statements for both tables. The schema functions
 * take their column definitions from FieldSql, so a change there reaches both the tables that are
 * created and the repair commands that are printed.
 */
#include "tools/DemoTables.h"

#include "engine/Sql.h"

namespace admin {

namespace {

std::string Name(const std::string& name, Names names) {
  return names == Names::Quoted ? engine::QuoteIdentifier(name) : name;
}

}  // namespace

const std::vector<std::string>& DemoNames() {
  static const std::vector<std::string> names = {"Anna", "Bernd", "Clara", "David", "Eva"};
  return names;
}

const std::vector<std::pair<std::string, std::string>>& DemoLines() {
  static const std::vector<std::pair<std::string, std::string>> lines = {
      {"Anna", "Phone 0301 555 0101"},  {"Anna", "Likes green tea"},  {"ANNA", "Written in capitals"},
      {"Bernd", "Phone 0401 555 0102"}, {"Bernd", "Moved to Hamburg"}, {"David", "Birthday 3 March"},
      {"Eva", "Phone 0891 555 0104"},
  };
  return lines;
}

std::string FieldSql(const std::string& field, Names names) {
  // The key's index takes over NOCASE from the column, so ANNA is refused where Anna exists.
  if (field == kMasterField) return Name(field, names) + " VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY";
  if (field == kNameField) return Name(field, names) + " VARCHAR(30)";
  // Any field other than the two above gets this type, without a check of its name.
  return Name(field, names) + " VARCHAR(80)";
}

std::vector<std::string> MainSchema(Names names) {
  return {"CREATE TABLE " + Name(kMainTable, names) + " (" + FieldSql(kMasterField, names) + ")"};
}

std::string ChildIndexSql(Names names) {
  // C_Name is declared without a collation, so the index must name NOCASE itself; otherwise a
  // search for Anna that ignores case could not use it.
  return "CREATE INDEX " + Name(kNameIndex, names) + " ON " + Name(kChildTable, names) + " (" +
         Name(kNameField, names) + " COLLATE NOCASE)";
}

std::vector<std::string> ChildSchema(Names names) {
  return {"CREATE TABLE " + Name(kChildTable, names) + " (" + FieldSql(kNameField, names) + ", " +
              FieldSql(kInfoField, names) + ")",
          ChildIndexSql(names)};
}

}  // namespace admin
