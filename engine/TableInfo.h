// The structure of a table as its driver reads it: fields in table order, indexes in
// creation order (the primary key's index first, where SQLite makes one). Plain data;
// filled once when a table is opened.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct FieldInfo {
  std::string name;
  std::string type;        // the declared type as written ("VARCHAR(30)")
  std::size_t size = 0;    // n of VARCHAR(n)/CHAR(n) in characters; 0 = no limit
  bool required = false;   // NOT NULL without a DEFAULT
  bool primaryKey = false;
  bool text = false;       // holds text only (SQLite: text affinity; an untyped field holds anything)
};

struct IndexInfo {
  std::string name;                 // SQLite's own name (also for sqlite_autoindex_*)
  std::vector<std::string> fields;  // an expression column has an empty name
  std::vector<bool> nocase;         // per field: compares without regard to case
  std::vector<std::string> collations;  // per field: "BINARY", "NOCASE" or "RTRIM"; a server's collation name
  std::vector<bool> descendingField;
  bool unique = false;
  bool primary = false;             // the index SQLite keeps for the PRIMARY KEY
  bool descending = false;          // any field descending
  bool expression = false;          // any field is an expression
  bool partial = false;             // has a WHERE clause

  std::string FieldList() const;    // "A;B"
  // A cursor can walk the whole table in this index's order: no expression, not
  // partial, and every collation one the engine knows (KnownCollation).
  bool CanOrderTable() const;
  static bool KnownCollation(const std::string& collation);  // BINARY, NOCASE or RTRIM
  bool CaseInsensitive() const;     // the leading field compares without regard to case
};

struct TableInfo {
  std::string name;                 // the SQLite table inside the file ("Main"), or the server's table
  std::string schema;               // the server schema it was found in; "" on SQLite
  std::string owner;                // the server role that owns it (who may grant on it); "" on SQLite
  std::vector<FieldInfo> fields;
  std::vector<IndexInfo> indexes;   // creation order
  bool rowidIsPrimaryKey = false;   // INTEGER PRIMARY KEY: the default order is the rowid
  std::string rowidName = "rowid";  // how SQL reaches the rowid ("_rowid_" or "oid" when a field is named rowid)

  std::optional<std::size_t> FieldIndex(const std::string& name) const;  // without regard to case
  const IndexInfo* FindIndex(const std::string& name) const;              // without regard to case
};

}  // namespace engine
