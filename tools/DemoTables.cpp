#include "tools/DemoTables.h"

#include "engine/Sql.h"

namespace admin {

namespace {

std::string Name(const std::string& name, Names names) {
  return names == Names::Quoted ? engine::QuoteIdentifier(name) : name;
}

}  // namespace

std::string FieldSql(const std::string& field, Names names) {
  if (field == kMasterField) return Name(field, names) + " VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY";
  if (field == kNameField) return Name(field, names) + " VARCHAR(30)";
  return Name(field, names) + " VARCHAR(80)";
}

std::vector<std::string> MainSchema(Names names) {
  return {"CREATE TABLE " + Name(kMainTable, names) + " (" + FieldSql(kMasterField, names) + ")"};
}

std::string ChildIndexSql(Names names) {
  return "CREATE INDEX " + Name(kNameIndex, names) + " ON " + Name(kChildTable, names) + " (" +
         Name(kNameField, names) + " COLLATE NOCASE)";
}

std::vector<std::string> ChildSchema(Names names) {
  return {"CREATE TABLE " + Name(kChildTable, names) + " (" + FieldSql(kNameField, names) + ", " +
              FieldSql(kInfoField, names) + ")",
          ChildIndexSql(names)};
}

}  // namespace admin
