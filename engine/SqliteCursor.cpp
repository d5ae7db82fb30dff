/*
 * Opens ordered cursors on an SQLite table and runs their reads. An index's fields become sort
 * keys, and the cursor built on them is wrapped in a KeysetCursor. Page, Skip and Count each take
 * a walk and a tier, fetch the prepared statement for that tier's shape, bind the walk's values
 * and step it. The comparison methods work out SQLite's order in memory, with the storage classes
 * kept in a record's identity where there are any, so a record can be placed against a range or
 * another record without a query.
 */
#include "engine/SqliteCursor.h"

#include <sqlite3.h>

#include "engine/Errors.h"
#include "engine/IndexSelection.h"
#include "engine/KeysetCursor.h"
#include "engine/RowIdAccess.h"
#include "engine/Sql.h"
#include "engine/SqliteErrors.h"
#include "engine/SqliteTable.h"
#include "engine/ValueOrder.h"

namespace engine {

std::unique_ptr<Cursor> SqliteTable::OpenCursor(const std::string& indexName) {
  const IndexInfo* index = nullptr;
  // Without a name the primary index is used; if there is none, the key list stays empty and
  // Compare orders by rowid alone.
  if (indexName.empty()) {
    for (const auto& i : info_.indexes)
      if (i.primary) index = &i;
  } else {
    index = info_.FindIndex(indexName);
    if (!index) throw errors::IndexNotFound(name_, indexName);
  }
  std::vector<KeyField> keys;
  if (index) {
    // The same rule the index selection uses; the checks below only name what failed.
    if (!index->CanOrderTable()) {
      // A partial index holds only some records, an expression index no field: neither orders the table.
      if (index->expression || index->partial) throw errors::IndexNotUsable(name_, index->name, !index->expression);
      for (const std::string& collation : index->collations)
        if (!IndexInfo::KnownCollation(collation)) throw errors::UnknownCollation(name_, index->name, collation);
    }
    for (std::size_t i = 0; i < index->fields.size(); ++i) {
      auto found = info_.FieldIndex(index->fields[i]);
      if (!found) throw errors::IndexNotUsable(name_, index->name, false);
      std::size_t field = *found;
      keys.push_back({field, QuoteIdentifier(info_.fields[field].name), index->descendingField[i],
                      index->collations[i], AffinityOf(info_.fields[field].type)});
    }
  }
  return std::make_unique<KeysetCursor>(std::make_unique<SqliteCursor>(*this, index, std::move(keys)));
}

// SQLite orders by an index: the one SelectIndexForFields picks for the list.
std::unique_ptr<Cursor> SqliteTable::OpenCursorOnFields(const std::string& fieldNames) {
  // Null tells the caller that no index suits the list. An index that does is opened by name and
  // so passes OpenCursor's checks as well.
  const IndexInfo* index = SelectIndexForFields(info_.indexes, fieldNames);
  return index ? OpenCursor(index->name) : nullptr;
}

// The index pointer leads into the table's own index list, so that list must stay unchanged while
// the cursor is open.
SqliteCursor::SqliteCursor(SqliteTable& table, const IndexInfo* index, std::vector<KeyField> keys)
    : table_(table), index_(index), query_(table.info(), std::move(keys), index && index->unique) {}
SqliteCursor::~SqliteCursor() = default;

const std::string& SqliteCursor::TableName() const { return table_.name(); }

Statement& SqliteCursor::StatementFor(const TierShape& tier) {
  auto it = statements_.find(tier);
  if (it == statements_.end()) {
    std::string sql = query_.Sql(tier);
    // Made before anything goes into the cache, so a statement that fails to prepare leaves no
    // entry behind.
    Statement statement(table_.handle(), sql);
    it = statements_.emplace(tier, Prepared{std::move(sql), std::move(statement)}).first;
  }
  return it->second.statement;
}

// The order of binding must match the placeholders in the SQL built for the tier: key values, then
// the rowid if the tier steps by it, then the number. With two key values and a rowid step these
// are parameters 1 and 2, 3, and 4. A rowid step needs a walk that starts from a record.
void SqliteCursor::Bind(Statement& s, const Walk& walk, const TierShape& tier, std::uint64_t last) const {
  int p = 0;
  for (const TierParameter& parameter : KeysetParameters(Keys(), tier, walk.from, walk.fixed))
    s.BindAs(++p, *parameter.value, parameter.type);
  if (tier.step == TierStep::Rowid) s.Bind(++p, RowIdAccess::Number(walk.from->record->id));
  s.Bind(++p, static_cast<std::int64_t>(last));
}

std::vector<Record> SqliteCursor::Page(const Walk& walk, const TierShape& tier, std::size_t n) {
  std::vector<Record> out;
  try {
    Statement& s = StatementFor(tier);
    // The statement is cached and used again, so it has to be reset on each way out, the break and
    // exceptions included: SQLite refuses to bind a statement that is still being stepped.
    ResetGuard guard(s);
    Bind(s, walk, tier, n);
    while (s.Step()) {
      out.push_back(query_.rows().Read(s));
      // The record that ends the loop is already in the result. If n is 50 and the third row is
      // the first one outside, three records are returned.
      if (walk.within && !walk.within(out.back())) break;  // past the range: the cursor cuts it
    }
  } catch (const SqliteFailure& f) {
    throw UseError(f, table_.name());
  }
  return out;
}

std::optional<Record> SqliteCursor::Skip(const Walk& walk, const TierShape& shape, std::uint64_t skip) {
  TierShape tier = shape;
  // The kind of read is part of the cache key, so skipping gets a statement of its own beside the
  // one that reads pages from the same shape.
  tier.read = TierRead::Skip;
  try {
    Statement& s = StatementFor(tier);
    ResetGuard guard(s);
    Bind(s, walk, tier, skip);
    if (s.Step()) return query_.rows().Read(s);
  } catch (const SqliteFailure& f) {
    throw UseError(f, table_.name());
  }
  return std::nullopt;
}

std::uint64_t SqliteCursor::Count(const Walk& walk, const TierShape& shape, std::uint64_t limit) {
  TierShape tier = shape;
  tier.read = TierRead::Count;
  try {
    Statement& s = StatementFor(tier);
    ResetGuard guard(s);
    Bind(s, walk, tier, limit);
    s.Step();
    return static_cast<std::uint64_t>(s.Int64(0));
  } catch (const SqliteFailure& f) {
    throw UseError(f, table_.name());
  }
}

std::optional<Record> SqliteCursor::Reread(const Record& record) { return table_.Read(RowIdAccess::Number(record.id)); }

namespace {

// SQLite's order of storage classes: blanks, numbers, texts, blobs. A value whose class is
// not known is a text, or a number where the field's affinity makes it one (CompareValues).
int ClassRank(const Value& v, int storage, Affinity affinity) {
  // A storage of 0 means unknown and equals none of SQLite's class codes. It falls through to the
  // affinity, as does a stored text, which therefore gets -1 in a numeric field.
  if (!v) return 0;
  if (storage == SQLITE_BLOB) return 3;
  if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return 1;
  return affinity == Affinity::Blob || affinity == Affinity::Text ? 2 : -1;  // -1: CompareValues decides
}

int StorageAt(const std::vector<std::uint8_t>* storage, std::size_t field) {
  return storage && field < storage->size() ? (*storage)[field] : 0;
}

}  // namespace

int SqliteCursor::ComparePrefix(const Values& a, const Values& b, std::size_t n, const std::vector<std::uint8_t>* aStorage,
                                const std::vector<std::uint8_t>* bStorage) const {
  // Stops at the shorter list, so missing trailing values count as equal: ("Smith", "Ann") against
  // ("Smith") gives 0. The values are in key order but the storage classes in table field order,
  // hence k.field for the lookup.
  for (std::size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) {
    const KeyField& k = Keys()[i];
    const int x = ClassRank(a[i], StorageAt(aStorage, k.field), k.affinity);
    const int y = ClassRank(b[i], StorageAt(bStorage, k.field), k.affinity);
    int c = 0;
    // A blob is ranked even against an undecided class: 3 against -1 gives 1, so the blob comes
    // later. Otherwise ranks decide only when both are known and differ, such as number 1 before
    // text 2.
    if (x == 3 && y == 3) c = CompareValues(a[i], b[i], "BINARY", Affinity::Blob);  // two blobs: their bytes
    else if (x == 3 || y == 3 || (x >= 0 && y >= 0 && x != y)) c = x < y ? -1 : 1;
    else c = CompareValues(a[i], b[i], k.collation, x == 1 && y == 1 ? Affinity::Numeric : k.affinity);
    // Turning the sign also moves blanks to the end of a descending field, where SQLite puts them.
    if (c != 0) return k.descending ? -c : c;
  }
  return 0;
}

bool SqliteCursor::SameKey(const Values& a, const Values& b) const { return ComparePrefix(a, b, Keys().size()) == 0; }

int SqliteCursor::Locate(const Values& key, const Record* record, const Range& range, std::size_t n) const {
  const auto* storage = record ? &RowIdAccess::Storage(record->id) : nullptr;
  // Both ends belong to the range: on an ascending field with 10 to 20, 9 gives -1, 20 gives 0 and
  // 21 gives 1. On a descending field the start is the larger value.
  if (ComparePrefix(key, range.start, n, storage) < 0) return -1;
  return ComparePrefix(key, range.end, n, storage) > 0 ? 1 : 0;
}

int SqliteCursor::Compare(const Record& a, const Record& b) const {
  const int c = ComparePrefix(KeyValues(Keys(), a), KeyValues(Keys(), b), Keys().size(), &RowIdAccess::Storage(a.id),
                              &RowIdAccess::Storage(b.id));
  if (c != 0) return c;
  // Rows with equal keys are told apart by rowid, ascending even where the keys descend.
  const std::int64_t x = RowIdAccess::Number(a.id), y = RowIdAccess::Number(b.id);
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<std::size_t> SqliteCursor::PositionFields() const {
  std::vector<std::size_t> fields;
  for (const KeyField& k : Keys()) fields.push_back(k.field);
  return fields;
}

Cursor::Opener SqliteCursor::SameOrder() const {
  // The name is copied into the function, which therefore does not depend on this cursor still
  // existing.
  return [name = index_ ? index_->name : std::string()](Table& table) { return table.OpenCursor(name); };
}

std::vector<std::string> SqliteCursor::PreparedSql() const {
  std::vector<std::string> sql;
  for (const auto& [shape, prepared] : statements_) sql.push_back(prepared.sql);
  return sql;
}

}  // namespace engine
