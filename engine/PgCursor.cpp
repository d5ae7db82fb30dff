/*
 * Opens cursors over a PostgreSQL table and answers their reads with keyset statements ordered by
 * an index, a field list or the primary key, then by the row identity. PgTable's two openers build
 * the key fields and the query, and KeysetCursor drives the PgCursor made from them. Each read
 * goes through Bind, which finds or writes the statement for its shape and collects the values in
 * parameter order; it then runs at once through RunTier or waits in a PgPipeline shared by a batch
 * on one connection. Comparisons are made here when client_ is complete, otherwise by a cached
 * server statement.
 */
#include "engine/PgCursor.h"

#include <algorithm>

#include "engine/Errors.h"
#include "engine/KeysetCursor.h"
#include "engine/Names.h"
#include "engine/PgTable.h"
#include "engine/Sql.h"

namespace engine {

namespace {

using pg_type::kInt8;
using pg_type::kTid;

// One flag per value, true where it is blank. A blank is written into the SQL as a NULL test or a
// constant and takes no parameter, so these flags decide the statement's text and serve as its
// cache key.
std::vector<bool> Blanks(const Values& values) {
  std::vector<bool> out;
  for (const Value& v : values) out.push_back(!v);
  return out;
}

// Appends pointers into `values`, so that vector must stay alive and unchanged until the statement
// has run. Blanks are left out because the SQL numbers no parameter for them.
void AddNonBlank(const Values& values, std::vector<const Value*>& out) {
  for (const Value& v : values)
    if (v) out.push_back(&v);
}

// The column's rule says how its values compare; direction and the place of blanks belong to the
// key, so one column can serve ascending and descending indexes.
PgOrderSpec Directed(PgOrderSpec rule, const KeyField& key) {
  rule.descending = key.descending;
  rule.nullsLow = key.nullsLow;
  return rule;
}

PgKeyField Key(KeyField key, unsigned type, const PgOrderSpec& order) { return {key, type, Directed(order, key)}; }

PgOrderSpec Of(PgOrderSpec::Kind kind) {
  PgOrderSpec rule;
  rule.kind = kind;
  return rule;
}

// The tie-break after the order's fields: the identity, ascending.
std::vector<PgKeyField> IdentityKeys(const PgTableSchema& s) {
  // ctid is the row's physical place in the table, which serves as the identity here without any
  // column of the table's own.
  if (s.identity == PgIdentity::Place)
    return {Key(KeyField{0, "ctid", false, "", Affinity::Blob, false}, kTid, Of(PgOrderSpec::Kind::Place))};
  if (s.identity == PgIdentity::Column && s.keyFields.empty())  // the hidden identity column
    return {Key(KeyField{0, s.identityColumn, false, "", Affinity::Numeric, false}, kInt8, Of(PgOrderSpec::Kind::Integer))};
  // Otherwise the primary key's columns are the identity, in key order and all ascending, whatever
  // the direction of the cursor's own fields.
  std::vector<PgKeyField> keys;
  for (std::size_t f : s.keyFields)
    keys.push_back(Key(KeyField{f, QuoteIdentifier(s.info.fields[f].name), false, s.columns[f].collation,
                                Affinity::Text, false},
                       s.columns[f].type, s.columns[f].order));
  return keys;
}

// The order's fields first, then the identity's: client_ is asked by position, so this sequence
// must match the one in which Compare joins its values.
std::vector<PgOrderSpec> Orders(const PgKeysetQuery& query) {
  std::vector<PgOrderSpec> orders;
  for (const auto* fields : {&query.keys(), &query.identity()})
    for (const PgKeyField& f : *fields) orders.push_back(f.order);
  return orders;
}

}  // namespace

// An empty name asks for the primary index. When there is none, `index` stays null and `keys`
// empty, and the rows are ordered by the identity alone; only a name that matches nothing is an
// error.
std::unique_ptr<Cursor> PgTable::OpenCursor(const std::string& indexName) {
  const PgTableSchema& s = schema_;
  std::size_t chosen = s.info.indexes.size();
  for (std::size_t i = 0; i < s.info.indexes.size(); ++i)
    if (indexName.empty() ? s.info.indexes[i].primary : EqualNoCase(s.info.indexes[i].name, indexName)) chosen = i;
  if (!indexName.empty() && chosen == s.info.indexes.size()) throw errors::IndexNotFound(name_, indexName);
  const IndexInfo* index = chosen < s.info.indexes.size() ? &s.info.indexes[chosen] : nullptr;
  std::vector<PgKeyField> keys;
  if (index) {
    // `s.keys` runs parallel to `s.info.indexes`, so one position selects both descriptions of the
    // index.
    const PgIndexKey& key = s.keys[chosen];
    if (!key.orders) throw errors::IndexNotUsable(name_, index->name, index->partial && !index->expression);
    // Ends at the first index column that is no field of the table. Blanks are stored as low or
    // high rather than first or last: a descending column with NULLS FIRST gives true != true, so
    // nullsLow is false, and blanks count as the highest values, which descending order puts
    // first.
    for (std::size_t i = 0; i < key.columns.size() && key.fields[i] != std::string::npos; ++i) {
      const std::size_t f = key.fields[i];
      // A nondeterministic (case-blind) collation is what NOCASE is on SQLite.
      keys.push_back(Key(KeyField{f, key.columns[i], key.descending[i], key.collations[i],
                                  info_.fields[f].text ? Affinity::Text : Affinity::Numeric,
                                  key.nullsFirst[i] != key.descending[i], s.columns[f].notNull},
                         s.columns[f].type, key.compare[i]));
    }
  }
  // Stopping at the hidden identity column leaves a prefix that is not unique by itself.
  const bool unique = index && index->unique && keys.size() == index->fields.size();
  // `keys` is moved from here on, so its size had to be compared with the index's before this
  // line.
  PgKeysetQuery query(returning_, s.qualified, std::move(keys), IdentityKeys(s));
  return std::make_unique<KeysetCursor>(std::make_unique<PgCursor>(*this, index, nullptr, std::move(query), unique));
}

// A server orders by the fields themselves, each with its column's own collation,
// ascending with blanks last (the server's default, which its indexes share).
std::unique_ptr<Cursor> PgTable::OpenCursorOnFields(const std::string& fieldNames) {
  // Describes the field list as if it were an index. The cursor owns this description, since the
  // table's info has no entry for it.
  auto own = std::make_unique<IndexInfo>();
  std::vector<PgKeyField> keys;
  for (const std::string& name : SplitFieldList(fieldNames)) {
    std::optional<std::size_t> f = info_.FieldIndex(name);
    // An unknown field yields no cursor rather than an exception, unlike an unknown index name.
    if (!f) return nullptr;
    own->fields.push_back(info_.fields[*f].name);
    own->descendingField.push_back(false);
    own->collations.push_back(schema_.columns[*f].collationName);
    own->nocase.push_back(!schema_.columns[*f].deterministic);
    keys.push_back(Key(KeyField{*f, QuoteIdentifier(info_.fields[*f].name), false, schema_.columns[*f].collation,
                                info_.fields[*f].text ? Affinity::Text : Affinity::Numeric, false,
                                schema_.columns[*f].notNull},
                       schema_.columns[*f].type, schema_.columns[*f].order));
  }
  // Named after no index: the server orders by the fields (own->name stays empty).
  const IndexInfo* index = own.get();
  PgKeysetQuery query(returning_, schema_.qualified, std::move(keys), IdentityKeys(schema_));
  // Moving `own` hands over the pointer, not the object, so `index` still points at the same
  // IndexInfo. The cursor is not declared unique, as nothing here establishes that the fields are.
  return std::make_unique<KeysetCursor>(std::make_unique<PgCursor>(*this, index, std::move(own), std::move(query), false));
}

// keys_ and client_ are built from query_, not from the parameter already moved into it. Members
// are initialized in the order the header declares them, so query_ must stay declared ahead of
// both.
PgCursor::PgCursor(PgTable& table, const IndexInfo* index, std::unique_ptr<IndexInfo> own, PgKeysetQuery query,
                   bool unique)
    : table_(table), index_(index), own_(std::move(own)), query_(std::move(query)), keys_(query_.KeyFields()),
      client_(Orders(query_)), unique_(unique) {}

// The connection is shared with other tables and can outlive this cursor, so each cached statement
// is given up here. The table must therefore still exist when its cursor is destroyed.
PgCursor::~PgCursor() {
  PgConnection& c = table_.connection();
  for (const auto& [shape, statement] : reads_) c.Forget(statement);
  for (const auto* cache : {&locates_, &compares_})
    for (const auto& [shape, statement] : *cache) c.Forget(statement);
}

const std::string& PgCursor::TableName() const { return table_.name(); }

// `sql` is called only for a shape not met before, and fills in the parameter types along with the
// text. The shape must therefore settle everything the text depends on; only the values may differ
// between calls.
PgResult PgCursor::Ask(std::map<std::vector<bool>, PgConnection::Prepared>& cache, const std::vector<bool>& shape,
                       const std::function<std::string(std::vector<unsigned>&)>& sql,
                       const std::vector<const Value*>& values) const {
  auto it = cache.find(shape);
  if (it == cache.end()) {
    PgConnection::Prepared statement;
    statement.sql = sql(statement.types);
    it = cache.emplace(shape, std::move(statement)).first;
  }
  return table_.Run(it->second, values);
}

// Returns -1 before the range, 0 inside it with both ends included, and 1 after it, in the
// cursor's order over the first n fields. For an ascending range 10 to 20, key 25 is not before 10
// but is after 20, giving 1.
int PgCursor::Locate(const Values& key, const Record*, const Range& range, std::size_t n) const {
  if (client_.complete()) {
    if (Precedes(key, range.start, n) < 0) return -1;
    return Precedes(key, range.end, n) > 0 ? 1 : 0;
  }
  // The server is given just the first n values of each part, so the key and both ends must hold
  // at least n.
  const Values k(key.begin(), key.begin() + static_cast<long>(n));
  const Values start(range.start.begin(), range.start.begin() + static_cast<long>(n));
  const Values end(range.end.begin(), range.end.begin() + static_cast<long>(n));
  // Key, start and end contribute n flags each, so the total length also tells statements for
  // different n apart.
  std::vector<bool> shape = Blanks(k);
  for (const Values* bound : {&start, &end})
    for (const Value& v : *bound) shape.push_back(!v);
  std::vector<const Value*> values;
  for (const Values* part : {&k, &start, &end}) AddNonBlank(*part, values);
  PgResult r = Ask(locates_, shape, [&](std::vector<unsigned>& types) {
    return query_.LocateSql(Blanks(k), Blanks(start), Blanks(end), types);
  }, values);
  if (!r.Bool(0, 0)) return -1;
  return r.Bool(0, 1) ? 0 : 1;
}

// Values must be added in the order TierSql numbers its parameters. With one equal field, a
// Greater step, a one-field range and a limit of 50, $1 is the equal value, $2 the step's, $3 the
// start, $4 the end and $5 the text 50.
PgCursor::Bound PgCursor::Bind(const Walk& walk, const TierShape& tier, std::uint64_t last) {
  // Without a range both blank lists stay empty, which makes TierSql leave out the range
  // conditions.
  const Range* between = walk.between;
  Shape shape{tier, between ? Blanks(between->start) : std::vector<bool>{},
              between ? Blanks(between->end) : std::vector<bool>{}};
  auto it = reads_.find(shape);
  if (it == reads_.end()) {
    PgConnection::Prepared statement;
    // The text is written from `shape` before the next line moves it into the map. Entries of a
    // std::map keep their address as others are added, so the pointer returned below stays good
    // while the cursor lives.
    statement.sql = query_.TierSql(tier, std::get<1>(shape), std::get<2>(shape));
    it = reads_.emplace(std::move(shape), std::move(statement)).first;
  }
  Values values;
  for (const TierParameter& p : KeysetParameters(keys_, tier, walk.from, walk.fixed)) values.push_back(*p.value);
  // This step continues among rows with equal keys, so it needs the identity of the record the
  // walk stands on; walk.from must hold a record here.
  if (tier.step == TierStep::Rowid)
    for (Value& v : table_.IdentityOf(*walk.from->record)) values.push_back(std::move(v));
  if (between)
    for (const Values* end : {&between->start, &between->end})
      for (const Value& v : *end)
        if (v) values.push_back(v);
  values.push_back(std::to_string(last));
  return {&it->second, std::move(values)};
}

PgResult PgCursor::RunTier(const Walk& walk, const TierShape& tier, std::uint64_t last) {
  const Bound bound = Bind(walk, tier, last);
  return table_.Run(*bound.statement, Pointers(bound.values));
}

namespace {

// The tiers a batch queued on one connection, sent in one pipeline (each statement its
// own transaction, as every read is); the table that queued first runs it.
class PgPipeline final : public BatchGroup {
 public:
  explicit PgPipeline(PgTable& table) : table_(table) {}
  // `statement` points into a cursor's cache and `slot` belongs to the caller, so both must
  // outlast Run; the values are the entry's own.
  struct Entry {
    PgConnection::Prepared* statement;
    Values values;
    std::function<void(const PgResult&, TierSlot&)> take;
    TierSlot* slot;
  };
  void Add(Entry entry) { entries_.push_back(std::move(entry)); }

  // Nothing may escape this function, so errors are stored in the slots and each queued slot ends
  // up marked as ran.
  void Run() noexcept override {
    try {
      // No stored text holds a NUL: a read looking for one finds nothing, and is not sent
      // (the client library would refuse it, and the whole pipeline with it).
      std::vector<PgConnection::Step> steps;
      // Maps a result back to its entry. If the second of three entries is not sent, `sent` is {0,
      // 2} and results[1] belongs to entries_[2].
      std::vector<std::size_t> sent;
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Values& values = entries_[i].values;
        if (std::any_of(values.begin(), values.end(), [](const Value& v) { return v && v->find('\0') != std::string::npos; })) {
          entries_[i].slot->ran = true;
          continue;
        }
        steps.push_back({entries_[i].statement, Pointers(values)});
        sent.push_back(i);
      }
      std::vector<PgResult> results = steps.empty() ? std::vector<PgResult>{} : table_.RunTogether(steps);
      for (std::size_t k = 0; k < sent.size(); ++k) {
        const std::size_t i = sent[k];
        TierSlot& slot = *entries_[i].slot;
        // An error while reading one result is kept in its own slot, and the remaining results are
        // still handed out.
        try {
          entries_[i].take(results[k], slot);
        } catch (...) {
          slot.failure = std::current_exception();
        }
        slot.ran = true;
      }
    } catch (...) {  // the pipeline failed: so did every read in it
      for (const Entry& e : entries_) {
        e.slot->failure = std::current_exception();
        e.slot->ran = true;
      }
    }
  }

 private:
  PgTable& table_;
  std::vector<Entry> entries_;
};

}  // namespace

void PgCursor::QueueTier(BatchStatements& statements, const Walk& walk, const TierShape& tier, std::uint64_t last,
                         bool optional, TierSlot& slot) {
  // Keyed by the connection's address, so cursors on different tables that share a connection join
  // one pipeline, made by the first to queue.
  PgPipeline& pipeline = statements.GroupOf<PgPipeline>(&table_.connection(), [this] {
    return std::make_unique<PgPipeline>(table_);
  });
  Bound bound = Bind(walk, tier, last);
  // One read that is not optional makes the whole pipeline needed, and later optional ones do not
  // undo that.
  pipeline.needed = pipeline.needed || !optional;
  std::function<void(const PgResult&, TierSlot&)> take;
  if (tier.read == TierRead::Count) {
    take = [](const PgResult& result, TierSlot& into) { into.count = static_cast<std::uint64_t>(result.Int64(0, 0)); };
  } else {
    // Captures the table rather than the cursor, since turning a result into records needs nothing
    // else.
    take = [&table = table_](const PgResult& result, TierSlot& into) {
      for (int row = 0; row < result.Rows(); ++row) into.rows.push_back(table.ReadRow(result, row));
    };
  }
  pipeline.Add({bound.statement, std::move(bound.values), std::move(take), &slot});
}

std::vector<Record> PgCursor::Page(const Walk& walk, const TierShape& tier, std::size_t n) {
  PgResult result = RunTier(walk, tier, n);
  std::vector<Record> out;
  out.reserve(static_cast<std::size_t>(result.Rows()));
  for (int row = 0; row < result.Rows(); ++row) out.push_back(table_.ReadRow(result, row));
  return out;
}

// `skip` becomes the OFFSET: 3 steps over three rows and returns the fourth. When the walk has no
// row that far on, the result is empty and so is the answer.
std::optional<Record> PgCursor::Skip(const Walk& walk, const TierShape& shape, std::uint64_t skip) {
  TierShape tier = shape;
  tier.read = TierRead::Skip;
  PgResult result = RunTier(walk, tier, skip);
  if (result.Rows() == 0) return std::nullopt;
  return table_.ReadRow(result, 0);
}

// The limit applies inside the counted subquery, so the server stops early: with 1000 matching
// rows and a limit of 100 the answer is 100, meaning at least that many.
std::uint64_t PgCursor::Count(const Walk& walk, const TierShape& shape, std::uint64_t limit) {
  TierShape tier = shape;
  tier.read = TierRead::Count;
  return static_cast<std::uint64_t>(RunTier(walk, tier, limit).Int64(0, 0));
}

std::optional<Record> PgCursor::Reread(const Record& record) { return table_.Reread(record); }

// The first field that differs decides. Fields beyond the shorter list are not looked at, so a key
// equal to another's leading part gives 0. The answer rests on client_ alone, so callers check
// that it is complete first.
int PgCursor::Precedes(const Values& a, const Values& b, std::size_t n) const {
  for (std::size_t i = 0; i < std::min({n, a.size(), b.size()}); ++i)
    if (const int c = client_.Compare(i, a[i], b[i]); c != 0) return c;
  return 0;
}

std::pair<bool, bool> PgCursor::Order(const Values& a, const Values& b) const {
  if (client_.complete()) {
    // The larger size sets no limit of its own, as Precedes stops at the shorter list anyway.
    const int c = Precedes(a, b, std::max(a.size(), b.size()));
    return {c < 0, c == 0};
  }
  std::vector<bool> shape = Blanks(a);
  for (bool blank : Blanks(b)) shape.push_back(blank);
  shape.push_back(a.size() == b.size());  // keeps shapes of different lengths apart
  std::vector<const Value*> values;
  AddNonBlank(a, values);
  AddNonBlank(b, values);
  PgResult r = Ask(compares_, shape, [&](std::vector<unsigned>& types) {
    return query_.CompareSql(Blanks(a), Blanks(b), types);
  }, values);
  return {r.Bool(0, 0), r.Bool(0, 1)};
}

// The identity breaks ties between equal keys: records with key 7 and identities 3 and 4 compare
// as (7, 3) and (7, 4), giving -1. Values are joined in the sequence client_ and CompareSql
// expect, the order's fields first.
int PgCursor::Compare(const Record& a, const Record& b) const {
  Values av = KeyValues(keys_, a), bv = KeyValues(keys_, b);
  for (const Value& v : table_.IdentityOf(a)) av.push_back(v);
  for (const Value& v : table_.IdentityOf(b)) bv.push_back(v);
  const auto [before, equal] = Order(av, bv);
  return before ? -1 : equal ? 0 : 1;
}

std::vector<std::size_t> PgCursor::PositionFields() const {
  std::vector<std::size_t> fields;
  for (const KeyField& k : keys_) fields.push_back(k.field);
  // A primary key field that already belongs to the order is not listed twice.
  for (std::size_t f : table_.schema().keyFields)
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  return fields;
}

// The opener holds a copy of the field list or index name, so it can be used on another table
// after this cursor is gone. With no index the name is empty, which OpenCursor takes as a request
// for the primary order.
Cursor::Opener PgCursor::SameOrder() const {
  if (own_) return [list = own_->FieldList()](Table& table) { return table.OpenCursorOnFields(list); };
  return [name = index_ ? index_->name : std::string()](Table& table) { return table.OpenCursor(name); };
}

// Lists the tier reads only, in the map's order rather than the order they were first used; the
// statements behind Locate and Order are not included.
std::vector<std::string> PgCursor::PreparedSql() const {
  std::vector<std::string> sql;
  for (const auto& [shape, statement] : reads_) sql.push_back(statement.sql);
  return sql;
}

}  // namespace engine
