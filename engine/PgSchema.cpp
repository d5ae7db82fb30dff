/*
 * Fills one PgTableSchema in steps that depend on their order. The table lookup gives the oid that
 * the later catalog queries take as their parameter; the fields are read next, giving a map from
 * attribute number to field position; the indexes use that map to point at fields. Choosing the
 * identity comes after both, because it may remove a field and renumber the positions already
 * stored. Two pairs of lists stay parallel throughout: info.fields with columns, and info.indexes
 * with keys.
 */
#include "engine/PgSchema.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/Sql.h"

namespace engine {

namespace {

using namespace pg_type;

// The tables of the search path whose name might be the stem: the server's lower() is a
// superset of the engine's ASCII rule, which picks among them.
const char* kFindTable = R"(
SELECT c.oid, n.nspname, c.relname, array_position(s.path, n.nspname::text) AS rank, array_to_string(s.path, ', ')
FROM (SELECT current_schemas(false)::text[] AS path) s, pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE c.relkind IN ('r', 'p') AND n.nspname = ANY (s.path) AND lower(c.relname) = lower($1)
ORDER BY rank, c.relname)";

// Run when no table was found, so the error can name the schemas searched.
const char* kFindPath = "SELECT array_to_string(current_schemas(false), ', ')";

// Rows are read by position: a collation's determinism must stand directly before its provider,
// locale, ICU locale and version, as OrderOf expects. Dropped columns leave gaps in attnum, so it
// is a key and not a position.
const char* kFields = R"(
SELECT a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), a.atttypid, a.atttypmod, a.attnotnull,
       a.atthasdef, a.attidentity, a.attgenerated, t.typcategory, co.collname, cn.nspname, co.collisdeterministic,
       co.collprovider, co.collcollate, co.colliculocale, co.collversion
FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
     LEFT JOIN pg_collation co ON co.oid = a.attcollation LEFT JOIN pg_namespace cn ON cn.oid = co.collnamespace
WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped
ORDER BY a.attnum)";

// One row per key column of each index, in creation (oid) order; attnum 0 is an expression.
const char* kIndexes = R"(
SELECT ic.relname, i.indisunique, i.indisprimary, i.indpred IS NOT NULL, am.amname = 'btree' AND i.indisvalid,
       k.attnum, (k.opt & 1) <> 0, (k.opt & 2) <> 0, co.collname, cn.nspname, co.collisdeterministic,
       co.collprovider, co.collcollate, co.colliculocale, co.collversion
FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_am am ON am.oid = ic.relam
     CROSS JOIN LATERAL unnest(i.indkey::int2[], i.indoption::int2[], i.indcollation::oid[])
       WITH ORDINALITY AS k(attnum, opt, coll, ord)
     LEFT JOIN pg_collation co ON co.oid = k.coll LEFT JOIN pg_namespace cn ON cn.oid = co.collnamespace
WHERE i.indrelid = $1 AND k.ord <= i.indnkeyatts
ORDER BY i.indexrelid, k.ord)";

// The database's own collation, which the collation "default" stands for.
const char* kDatabase = R"(
SELECT datlocprovider, datcollate, daticulocale, datcollversion FROM pg_database WHERE datname = current_database())";

// One row: whether an enabled trigger on the table calls the function named $2, whether any one of
// the three write privileges is held, whether the server or session is read-only, and the owner's
// name.
const char* kSession = R"(
SELECT EXISTS (SELECT 1 FROM pg_trigger tg JOIN pg_proc p ON p.oid = tg.tgfoid
               WHERE tg.tgrelid = $1 AND p.proname = $2 AND NOT tg.tgisinternal AND tg.tgenabled <> 'D'),
       has_table_privilege($1::oid, 'INSERT') OR has_table_privilege($1::oid, 'UPDATE')
         OR has_table_privilege($1::oid, 'DELETE'),
       pg_is_in_recovery() OR current_setting('transaction_read_only')::boolean,
       (SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = $1::oid))";

struct DatabaseOrder {
  std::string provider, collate, icuLocale, version;
};

// Locales that sort by code point, which in UTF-8 is also the order of the bytes.
bool ByteOrder(const std::string& locale) {
  return locale == "C" || locale == "POSIX" || locale == "C.UTF-8" || locale == "C.utf8";
}

// How a column of this type and collation compares, from the columns at `at` of a row
// (provider, collcollate, colliculocale, collversion); the collation's determinism at `at - 1`.
PgOrderSpec OrderOf(unsigned type, const PgResult& r, int row, int at, const DatabaseOrder& db) {
  // Where nothing below matches, as for a libc locale such as en_US.UTF-8, the kind a new
  // PgOrderSpec starts with remains.
  PgOrderSpec rule;
  if (type == kInt2 || type == kInt4 || type == kInt8 || type == kOid) rule.kind = PgOrderSpec::Kind::Integer;
  if (type == kTid) rule.kind = PgOrderSpec::Kind::Place;
  if (r.IsNull(row, at)) return rule;  // no collation: a number, or a type the server compares
  rule.deterministic = r.Bool(row, at - 1);
  std::string provider = r.TextOr(row, at), collate = r.TextOr(row, at + 1), icu = r.TextOr(row, at + 2),
              version = r.TextOr(row, at + 3);
  // The collation "default" has no locale of its own in its catalog row, so the database's four
  // values replace all of them; the determinism read above stays.
  if (provider == "d") provider = db.provider, collate = db.collate, icu = db.icuLocale, version = db.version;
  if (provider == "c" && ByteOrder(collate)) rule.kind = PgOrderSpec::Kind::Bytes;
  // This replaces the whole rule, so the determinism is carried over by hand.
  if (provider == "i") rule = {PgOrderSpec::Kind::Icu, icu, version, rule.deterministic};
  return rule;
}

std::string Collation(const PgResult& r, int row, int name, int schema) {
  if (r.IsNull(row, name)) return "";
  return QuoteQualified(r.TextOr(row, schema), r.TextOr(row, name));
}

void FindTable(PgConnection& c, const std::string& table, PgTableSchema& schema) {
  const Value stem = std::filesystem::path(table).stem().string();
  PgResult found = c.Run(kFindTable, {&stem});
  std::vector<int> rows;
  for (int row = 0; row < found.Rows(); ++row) {
    if (!EqualNoCase(found.TextOr(row, 2), *stem)) continue;
    // Rows come sorted by rank, so the first match fixes the schema and a match in a later one is
    // hidden by it, as the server itself resolves names.
    if (!rows.empty() && found.Int64(row, 3) != found.Int64(rows[0], 3)) break;  // a later schema of the path
    rows.push_back(row);
  }
  if (rows.empty()) throw errors::ServerTableNotFound(table, c.Exec(kFindPath).TextOr(0, 0));
  auto qualified = [&](int row) { return QuoteQualified(found.TextOr(row, 1), found.TextOr(row, 2)); };
  // Quoted names can differ by case alone: "Main" and "main" in one schema both match, and neither
  // is preferred.
  if (rows.size() > 1) throw errors::AmbiguousTable(table, qualified(rows[0]), qualified(rows[1]));
  schema.oid = found.TextOr(rows[0], 0);
  schema.qualified = qualified(rows[0]);
  schema.info.name = found.TextOr(rows[0], 2);
  schema.info.schema = found.TextOr(rows[0], 1);
}

// What the index and identity steps need to know of a column, kept under its attribute number.
struct Attribute {
  std::string name;
  unsigned type = 0;
  bool identityAlways = false;
  std::size_t field = std::string::npos;  // npos: not a field
};

std::map<std::int64_t, Attribute> ReadFields(PgConnection& c, PgTableSchema& schema, const DatabaseOrder& db) {
  const Value oid = schema.oid;
  PgResult r = c.Run(kFields, {&oid});
  std::map<std::int64_t, Attribute> attributes;
  for (int row = 0; row < r.Rows(); ++row) {
    FieldInfo field;
    field.name = r.TextOr(row, 1);
    field.type = r.TextOr(row, 2);
    const auto type = static_cast<unsigned>(r.Int64(row, 3));
    const std::int64_t typmod = r.Int64(row, 4);
    // The server stores a declared length plus 4: varchar(30) has typmod 34, giving 30. Without a
    // declared length typmod is -1 and the size stays unset.
    if ((type == kVarchar || type == kBpchar) && typmod > 4) field.size = static_cast<std::size_t>(typmod - 4);
    const bool generated = !r.TextOr(row, 7).empty() || !r.TextOr(row, 8).empty();  // identity or GENERATED
    // Required means that an insert leaving the column out would fail: NOT NULL, with no default
    // and no value the server makes.
    field.required = r.Bool(row, 5) && !r.Bool(row, 6) && !generated;
    field.text = r.TextOr(row, 9) == "S";
    // Must come before the push_back below: the present size of the list is the position this
    // field will get.
    attributes[r.Int64(row, 0)] = Attribute{field.name, type, r.TextOr(row, 7) == "a", schema.info.fields.size()};
    // A type without a collation has NULL for determinism and counts as deterministic.
    schema.columns.push_back({type, Collation(r, row, 10, 11), r.TextOr(row, 10), r.IsNull(row, 12) || r.Bool(row, 12),
                              OrderOf(type, r, row, 13, db), r.Bool(row, 5)});
    schema.info.fields.push_back(std::move(field));
  }
  return attributes;
}

void ReadIndexes(PgConnection& c, PgTableSchema& schema, const std::map<std::int64_t, Attribute>& attributes,
                 const DatabaseOrder& db) {
  const Value oid = schema.oid;
  PgResult r = c.Run(kIndexes, {&oid});
  for (int row = 0; row < r.Rows(); ++row) {
    const std::string name = r.TextOr(row, 0);
    // The rows of one index are adjacent and index names are unique within a schema, so a new name
    // starts a new index.
    if (schema.info.indexes.empty() || schema.info.indexes.back().name != name) {
      IndexInfo index;
      index.name = name;
      index.unique = r.Bool(row, 1);
      index.primary = r.Bool(row, 2);
      index.partial = r.Bool(row, 3);
      schema.info.indexes.push_back(std::move(index));
      // `orders` starts from what holds for the whole index, valid btree and not partial; an
      // expression among its columns clears it below.
      schema.keys.push_back(PgIndexKey{{}, {}, {}, {}, {}, {}, r.Bool(row, 4) && !r.Bool(row, 3)});
    }
    IndexInfo& index = schema.info.indexes.back();
    PgIndexKey& key = schema.keys.back();
    // Expressions have attnum 0, which is never in the map; they get an empty name and npos as
    // their field.
    const auto attribute = attributes.find(r.Int64(row, 5));
    const bool expression = attribute == attributes.end();
    const bool descending = r.Bool(row, 6);
    index.fields.push_back(expression ? "" : attribute->second.name);
    index.descendingField.push_back(descending);
    index.collations.push_back(r.TextOr(row, 8));
    // A nondeterministic collation is what counts as ignoring case here; a column without a
    // collation does not.
    index.nocase.push_back(!r.IsNull(row, 10) && !r.Bool(row, 10));
    index.descending = index.descending || descending;
    index.expression = index.expression || expression;
    key.orders = key.orders && !expression;
    key.columns.push_back(expression ? "" : QuoteIdentifier(attribute->second.name));
    key.fields.push_back(expression ? std::string::npos : attribute->second.field);
    key.collations.push_back(Collation(r, row, 8, 9));
    key.descending.push_back(descending);
    key.nullsFirst.push_back(r.Bool(row, 7));
    key.compare.push_back(OrderOf(expression ? 0 : attribute->second.type, r, row, 11, db));
  }
}

// The primary key decides the identity; the hidden identity column stops being a field.
void ChooseIdentity(PgTableSchema& schema, std::map<std::int64_t, Attribute>& attributes) {
  auto primary = std::find_if(schema.info.indexes.begin(), schema.info.indexes.end(),
                              [](const IndexInfo& i) { return i.primary; });
  if (primary == schema.info.indexes.end()) {
    schema.identity = PgIdentity::Place;
    schema.identityColumn = "ctid";
    schema.readOnlyReason = errors::NoPrimaryKeyReason();
    return;
  }
  const PgIndexKey& key = schema.keys[static_cast<std::size_t>(primary - schema.info.indexes.begin())];
  for (std::size_t field : key.fields) schema.keyFields.push_back(field);
  // A key of several columns has no single column to read a rowid from, so identityColumn stays
  // empty.
  if (key.fields.size() != 1) {
    schema.identity = PgIdentity::Key;
    return;
  }
  const std::size_t field = key.fields[0];
  for (auto& [number, attribute] : attributes) {
    if (attribute.field != field) continue;
    const bool integer = attribute.type == kInt2 || attribute.type == kInt4 || attribute.type == kInt8;
    schema.identity = integer ? PgIdentity::Column : PgIdentity::Key;
    schema.identityColumn = QuoteIdentifier(attribute.name);
    // An integer key that is GENERATED BY DEFAULT, or not generated, can be written and stays a
    // field.
    if (!attribute.identityAlways || !integer) return;
    // Hidden: out of the fields (and the key fields), every later field one place up.
    schema.info.fields.erase(schema.info.fields.begin() + static_cast<long>(field));
    schema.columns.erase(schema.columns.begin() + static_cast<long>(field));
    schema.keyFields.clear();
    // With id, name, city at 0, 1, 2 and id hidden, id becomes npos, name 0 and city 1.
    for (auto& [n, a] : attributes)
      if (a.field != std::string::npos) a.field = a.field == field ? std::string::npos : a.field - (a.field > field);
    // The same shift for the index columns; npos marks an expression and must not be counted down.
    for (PgIndexKey& k : schema.keys)
      for (std::size_t& f : k.fields) f = f == field ? std::string::npos : f - (f != std::string::npos && f > field);
    return;
  }
}

}  // namespace

// The function comes first because the trigger refers to it. The dollar quoting lets the body hold
// plain quotes, and an AFTER trigger's return value is ignored, so NULL will do. TG_RELID as text
// has the same form as PgTableSchema::oid, which listeners compare with.
std::string NotifyTriggerSql(const std::string& schema, const std::string& table) {
  const std::string function = QuoteQualified(schema, kNotifyFunction);
  const std::string target = QuoteQualified(schema, table);
  return "CREATE OR REPLACE FUNCTION " + function +
         "() RETURNS trigger LANGUAGE plpgsql AS $duogrid$ BEGIN PERFORM pg_notify('" + kNotifyChannel +
         "', TG_RELID::text); RETURN NULL; END $duogrid$; "
         "CREATE OR REPLACE TRIGGER " + QuoteIdentifier(kNotifyFunction) + " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " +
         target + " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()";
}

PgTableSchema ReadPgSchema(PgConnection& c, const std::string& table) {
  PgTableSchema schema;
  FindTable(c, table, schema);
  const PgResult d = c.Exec(kDatabase);
  const DatabaseOrder db{d.TextOr(0, 0), d.TextOr(0, 1), d.TextOr(0, 2), d.TextOr(0, 3)};
  std::map<std::int64_t, Attribute> attributes = ReadFields(c, schema, db);
  ReadIndexes(c, schema, attributes, db);
  ChooseIdentity(schema, attributes);
  // Done only now that the positions are final; a hidden identity column left keyFields empty, so
  // no field is marked.
  for (std::size_t field : schema.keyFields) schema.info.fields[field].primaryKey = true;

  const Value oid = schema.oid, function = std::string(kNotifyFunction);
  PgResult session = c.Run(kSession, {&oid, &function});
  schema.notifies = session.Bool(0, 0);
  schema.info.owner = session.TextOr(0, 3);
  // Either reason here replaces the one about a missing primary key; if neither applies, that one
  // stands and the table is still not writable.
  if (session.Bool(0, 2))
    schema.readOnlyReason = errors::ServerReadOnlyReason();
  else if (!session.Bool(0, 1))
    schema.readOnlyReason = errors::MayNotWriteReason(c.User());
  schema.writable = schema.readOnlyReason.empty();
  return schema;
}

}  // namespace engine
