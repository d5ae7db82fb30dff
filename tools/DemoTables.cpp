#include "tools/DemoTables.h"

#include "engine/Sql.h"

namespace admin {

using engine::QuoteIdentifier;

std::vector<std::string> MainSchema() {
  return {"CREATE TABLE " + QuoteIdentifier(kMainTable) + " (" + QuoteIdentifier(kMasterField) +
          " VARCHAR(30) NOT NULL PRIMARY KEY)"};
}

std::string ChildIndexSql() {
  return "CREATE INDEX " + QuoteIdentifier(kNameIndex) + " ON " + QuoteIdentifier(kChildTable) +
         " (" + QuoteIdentifier(kNameField) + " COLLATE NOCASE)";
}

std::vector<std::string> ChildSchema() {
  return {"CREATE TABLE " + QuoteIdentifier(kChildTable) + " (" + QuoteIdentifier(kNameField) +
              " VARCHAR(30), " + QuoteIdentifier(kInfoField) + " VARCHAR(80))",
          ChildIndexSql()};
}

std::string InsertMasterSql() {
  return "INSERT INTO " + QuoteIdentifier(kMainTable) + " (" + QuoteIdentifier(kMasterField) +
         ") VALUES (?1)";
}

std::string InsertDetailSql() {
  return "INSERT INTO " + QuoteIdentifier(kChildTable) + " (" + QuoteIdentifier(kNameField) + ", " +
         QuoteIdentifier(kInfoField) + ") VALUES (?1, ?2)";
}

}  // namespace admin
