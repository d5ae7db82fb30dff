// Reads a server table's structure from the catalogs: the table whose name is the stem of
// the name asked for ("Main.db" -> Main), found in the search path without regard to case;
// its fields, btree indexes (creation order) with directions, blank placement and
// collations; its row identity; whether the notify trigger is there and whether this
// session may write it. Only reads.
//
// Row identity: the primary key. A primary key of one column GENERATED ALWAYS AS IDENTITY
// is the record's identity as SQLite's rowid is, and no field (nobody can write it). A
// table without a primary key is read with the row's physical place (ctid) as its
// identity, which another session's update changes: it opens read-only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/PgClientOrder.h"
#include "engine/PgConnection.h"
#include "engine/TableInfo.h"

namespace engine {

// The server's oids of the types the driver tells apart.
namespace pg_type {
inline constexpr unsigned kInt2 = 21, kInt4 = 23, kInt8 = 20, kOid = 26, kTid = 27, kBpchar = 1042, kVarchar = 1043;
}  // namespace pg_type

struct PgColumn {
  unsigned type = 0;        // the type's oid, to bind a value of it where the server cannot infer it
  std::string collation;    // quoted and schema-qualified; "" for a type without one
  std::string collationName;  // as the catalog has it ("nocase", "default")
  bool deterministic = true;
  PgOrderSpec order;          // how its own collation compares (ascending, blanks high)
  bool notNull = false;
};

struct PgIndexKey {
  std::vector<std::string> columns;     // quoted; the hidden identity column may be among them
  std::vector<std::size_t> fields;      // the field of each column (npos: the hidden identity)
  std::vector<std::string> collations;  // quoted and schema-qualified; "" none
  std::vector<bool> descending, nullsFirst;
  std::vector<PgOrderSpec> compare;     // how each column's collation compares (as PgColumn::order)
  bool orders = false;                  // a valid btree index over columns only, not partial
};

enum class PgIdentity {
  Column,  // the hidden identity column, or an integer primary key of one field: rowid is its value
  Key,     // any other primary key: rowid is a hash of its values, the key finds the record
  Place,   // no primary key: rowid is the ctid, read-only
};

struct PgTableSchema {
  TableInfo info;                   // the hidden identity column is not among the fields
  std::string qualified;            // "schema"."table"
  std::string oid;                  // the table's oid as text (the notify payload)
  std::vector<PgColumn> columns;    // per field
  std::vector<PgIndexKey> keys;     // per index of info.indexes
  PgIdentity identity = PgIdentity::Place;
  std::string identityColumn;       // quoted: the column rowid is read from (Column), "ctid" (Place)
  std::vector<std::size_t> keyFields;  // the primary key's fields (Key, and Column when it is a field)
  bool notifies = false;            // the trigger that tells other sessions of writes is there
  bool writable = false;            // a privilege to write, not a standby, and an identity
  std::string readOnlyReason;       // why not writable
};

// Throws PgFailure for a failing catalog read; EngineError TableNotFound, AmbiguousTable.
PgTableSchema ReadPgSchema(PgConnection& connection, const std::string& table);

// The name of the trigger function duogrid-admin creates, and of the channel it notifies
// (the payload is the table's oid): one notification per statement that wrote the table.
inline constexpr const char* kNotifyFunction = "duogrid_notify";
inline constexpr const char* kNotifyChannel = "duogrid_changes";
// The statements that make the function in `schema` and its statement-level trigger on
// `table` of that schema (replacing both where they exist).
std::string NotifyTriggerSql(const std::string& schema, const std::string& table);

}  // namespace engine
