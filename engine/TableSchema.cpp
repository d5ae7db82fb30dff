#include "engine/TableSchema.h"

#include <algorithm>
#include <cctype>

#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/Sql.h"
#include "engine/Statement.h"
#include "engine/ValueOrder.h"

namespace engine {

namespace {

// Plain PRAGMA statements, not the pragma_* table-valued functions: preparing a SELECT
// over those costs far more than running it, and opening a table reads several.
// A PRAGMA takes no parameters, so the name goes in quoted.
std::string Pragma(const char* pragma, const std::string& name) {
  return std::string("PRAGMA main.") + pragma + "(" + QuoteIdentifier(name) + ")";
}

IndexInfo ReadIndex(sqlite3* db, const std::string& name) {
  IndexInfo index;
  index.name = name;
  // seqno, cid, name, desc, coll, key; rows come in seqno order, key columns first.
  Statement columns(db, Pragma("index_xinfo", name));
  ResetGuard guard(columns);
  while (columns.Step()) {
    if (columns.Int64(5) != 1) continue;  // the rowid and other non-key columns
    bool expression = columns.Int64(1) == -2;
    bool descending = columns.Int64(3) != 0;
    std::string collation = UpperAscii(columns.Text(4).value_or("BINARY"));
    index.fields.push_back(expression ? "" : columns.Text(2).value_or(""));
    index.descendingField.push_back(descending);
    index.nocase.push_back(collation == "NOCASE");
    index.collations.push_back(collation);
    index.descending = index.descending || descending;
    index.expression = index.expression || expression;
  }
  return index;
}

void ReadFields(sqlite3* db, TableInfo& info) {
  // cid, name, type, notnull, dflt_value, pk; rows in cid order.
  Statement fields(db, Pragma("table_info", info.name));
  ResetGuard guard(fields);
  while (fields.Step()) {
    FieldInfo field;
    field.name = fields.Text(1).value_or("");
    field.type = fields.Text(2).value_or("");
    field.size = TextSize(field.type);
    field.text = AffinityOf(field.type) == Affinity::Text;
    field.required = fields.Int64(3) != 0 && fields.IsNull(4);
    field.primaryKey = fields.Int64(5) != 0;
    info.fields.push_back(std::move(field));
  }
}

void ReadIndexes(sqlite3* db, TableInfo& info) {
  // index_list (seq, name, unique, origin, partial) gives the newest index first;
  // the schema's rowid gives creation order.
  std::vector<IndexInfo> indexes;
  {
    Statement list(db, Pragma("index_list", info.name));
    ResetGuard guard(list);
    while (list.Step()) {
      IndexInfo index;
      index.name = list.Text(1).value_or("");
      index.unique = list.Int64(2) != 0;
      index.primary = list.Text(3).value_or("") == "pk";
      index.partial = list.Int64(4) != 0;
      indexes.push_back(std::move(index));
    }
  }
  std::vector<std::string> created;
  {
    Statement order(db, "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY rowid");
    ResetGuard guard(order);
    while (order.Step()) created.push_back(order.Text(0).value_or(""));
  }
  auto position = [&](const IndexInfo& index) {
    return std::find(created.begin(), created.end(), index.name) - created.begin();
  };
  std::stable_sort(indexes.begin(), indexes.end(),
                   [&](const IndexInfo& a, const IndexInfo& b) { return position(a) < position(b); });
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
    // schema, name, type, ncol, wr, strict: the table of that name (without regard to
    // case) in the file itself, not a view and not one of SQLite's own.
    Statement find(db, Pragma("table_list", inner));
    ResetGuard guard(find);
    bool found = false;
    while (!found && find.Step()) {
      const std::string name = find.Text(1).value_or("");
      found = find.Text(0).value_or("") == "main" && find.Text(2).value_or("") == "table" &&
              !EqualNoCase(std::string_view(name).substr(0, 7), "sqlite_");
      if (found) {
        if (find.Int64(4) != 0) throw errors::WithoutRowid(table);
        info.name = name;
      }
    }
    if (!found) throw errors::NoSuchTable(table, inner);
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
