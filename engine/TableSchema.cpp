#include "engine/TableSchema.h"

#include <cctype>

#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/Statement.h"

namespace engine {

namespace {

IndexInfo ReadIndex(sqlite3* db, const std::string& name) {
  IndexInfo index;
  index.name = name;
  Statement columns(db, R"(SELECT cid, name, "desc", coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno)");
  columns.Bind(1, Value(name));
  ResetGuard guard(columns);
  while (columns.Step()) {
    bool expression = columns.Int64(0) == -2;
    bool descending = columns.Int64(2) != 0;
    std::string collation = UpperAscii(columns.Text(3).value_or("BINARY"));
    index.fields.push_back(expression ? "" : columns.Text(1).value_or(""));
    index.descendingField.push_back(descending);
    index.nocase.push_back(collation == "NOCASE");
    index.collations.push_back(collation);
    index.descending = index.descending || descending;
    index.expression = index.expression || expression;
  }
  return index;
}

void ReadFields(sqlite3* db, TableInfo& info) {
  Statement fields(db, R"(SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid)");
  fields.Bind(1, Value(info.name));
  ResetGuard guard(fields);
  while (fields.Step()) {
    FieldInfo field;
    field.name = fields.Text(0).value_or("");
    field.type = fields.Text(1).value_or("");
    field.size = TextSize(field.type);
    field.required = fields.Int64(2) != 0 && fields.IsNull(3);
    field.primaryKey = fields.Int64(4) != 0;
    info.fields.push_back(std::move(field));
  }
}

void ReadIndexes(sqlite3* db, TableInfo& info) {
  // index_list gives the newest index first; the schema's rowid gives creation order.
  Statement list(db,
                 R"(SELECT il.name, il."unique", il.origin, il.partial FROM pragma_index_list(?1) AS il )"
                 R"(LEFT JOIN sqlite_schema AS s ON s.type = 'index' AND s.name = il.name ORDER BY s.rowid)");
  list.Bind(1, Value(info.name));
  std::vector<IndexInfo> indexes;
  {
    ResetGuard guard(list);
    while (list.Step()) {
      IndexInfo index;
      index.name = list.Text(0).value_or("");
      index.unique = list.Int64(1) != 0;
      index.primary = list.Text(2).value_or("") == "pk";
      index.partial = list.Int64(3) != 0;
      indexes.push_back(std::move(index));
    }
  }
  for (auto& index : indexes) {
    IndexInfo details = ReadIndex(db, index.name);
    details.unique = index.unique;
    details.primary = index.primary;
    details.partial = index.partial;
    info.indexes.push_back(std::move(details));
  }
}

}  // namespace

std::size_t TextSize(const std::string& declaredType) {
  std::string upper = UpperAscii(declaredType);
  auto open = upper.find('(');
  if (upper.find("CHAR") == std::string::npos || open == std::string::npos) return 0;
  std::size_t i = open + 1;
  while (i < upper.size() && upper[i] == ' ') ++i;
  std::size_t size = 0;
  bool digits = false;
  for (; i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])); ++i) {
    size = size * 10 + static_cast<std::size_t>(upper[i] - '0');
    digits = true;
  }
  return digits ? size : 0;
}

TableInfo ReadTableSchema(sqlite3* db, const std::string& inner, const std::string& table) {
  TableInfo info;
  {
    Statement find(db,
                   "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                   "AND name = ?1 COLLATE NOCASE AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    find.Bind(1, Value(inner));
    ResetGuard guard(find);
    if (!find.Step()) throw errors::NoSuchTable(table, inner);
    if (find.Int64(1) != 0) throw errors::WithoutRowid(table);
    info.name = find.Text(0).value_or(inner);
  }
  ReadFields(db, info);
  ReadIndexes(db, info);

  bool pkIndex = false;
  int pkFields = 0;
  for (const auto& index : info.indexes) pkIndex = pkIndex || index.primary;
  for (const auto& field : info.fields) pkFields += field.primaryKey ? 1 : 0;
  // A primary key without an index of its own is an INTEGER PRIMARY KEY: the rowid itself.
  info.rowidIsPrimaryKey = pkFields == 1 && !pkIndex;
  if (info.rowidIsPrimaryKey)
    for (auto& field : info.fields)
      if (field.primaryKey) field.required = false;  // SQLite numbers the record itself

  info.rowidName.clear();
  for (const char* name : {"rowid", "_rowid_", "oid"})
    if (!info.FieldIndex(name)) {
      info.rowidName = name;
      break;
    }
  if (info.rowidName.empty()) throw errors::WithoutRowid(table);
  return info;
}

}  // namespace engine
