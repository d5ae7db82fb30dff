#include "engine/PgCursor.h"

#include <algorithm>

#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/PgTable.h"
#include "engine/Sql.h"

namespace engine {

namespace {

constexpr unsigned kInt8 = 20, kTid = 27;

std::vector<bool> Blanks(const Values& values) {
  std::vector<bool> out;
  for (const Value& v : values) out.push_back(!v);
  return out;
}

void AddNonBlank(const Values& values, std::vector<const Value*>& out) {
  for (const Value& v : values)
    if (v) out.push_back(&v);
}

// The tie-break after the order's fields: the identity, ascending.
std::vector<PgKeyField> IdentityKeys(const PgTableSchema& s) {
  if (s.identity == PgIdentity::Place) return {{KeyField{0, "ctid", false, "", Affinity::Blob, false}, kTid}};
  if (s.identity == PgIdentity::Column && s.keyFields.empty())  // the hidden identity column
    return {{KeyField{0, s.identityColumn, false, "", Affinity::Numeric, false}, kInt8}};
  std::vector<PgKeyField> keys;
  for (std::size_t f : s.keyFields)
    keys.push_back({KeyField{f, QuoteIdentifier(s.info.fields[f].name), false, s.columns[f].collation, Affinity::Text,
                             false},
                    s.columns[f].type});
  return keys;
}

}  // namespace

std::unique_ptr<Cursor> PgTable::OpenCursor(const std::string& indexName) {
  const PgTableSchema& s = schema_;
  std::size_t chosen = s.info.indexes.size();
  for (std::size_t i = 0; i < s.info.indexes.size(); ++i)
    if (indexName.empty() ? s.info.indexes[i].primary : EqualNoCase(s.info.indexes[i].name, indexName)) chosen = i;
  if (!indexName.empty() && chosen == s.info.indexes.size()) throw errors::IndexNotFound(name_, indexName);
  const IndexInfo* index = chosen < s.info.indexes.size() ? &s.info.indexes[chosen] : nullptr;
  std::vector<PgKeyField> keys;
  if (index) {
    const PgIndexKey& key = s.keys[chosen];
    if (!key.orders) throw errors::IndexNotUsable(name_, index->name, index->partial && !index->expression);
    for (std::size_t i = 0; i < key.columns.size() && key.fields[i] != std::string::npos; ++i) {
      const std::size_t f = key.fields[i];
      // A nondeterministic (case-blind) collation is what NOCASE is on SQLite.
      keys.push_back({KeyField{f, key.columns[i], key.descending[i], key.collations[i],
                               info_.fields[f].text ? Affinity::Text : Affinity::Numeric,
                               key.nullsFirst[i] != key.descending[i]},
                      s.columns[f].type});
    }
  }
  // Stopping at the hidden identity column leaves a prefix that is not unique by itself.
  const bool unique = index && index->unique && keys.size() == index->fields.size();
  PgKeysetQuery query(select_, std::move(keys), IdentityKeys(s));
  return std::make_unique<PgCursor>(*this, index, nullptr, std::move(query), unique);
}

// A server orders by the fields themselves, each with its column's own collation,
// ascending with blanks last (the server's default, which its indexes share).
std::unique_ptr<Cursor> PgTable::OpenCursorOnFields(const std::string& fieldNames) {
  auto own = std::make_unique<IndexInfo>();
  std::vector<PgKeyField> keys;
  for (const std::string& name : SplitFieldList(fieldNames)) {
    std::optional<std::size_t> f = info_.FieldIndex(name);
    if (!f) return nullptr;
    own->fields.push_back(info_.fields[*f].name);
    own->descendingField.push_back(false);
    own->collations.push_back(schema_.columns[*f].collation);
    own->nocase.push_back(!schema_.columns[*f].deterministic);
    keys.push_back({KeyField{*f, QuoteIdentifier(info_.fields[*f].name), false, schema_.columns[*f].collation,
                             info_.fields[*f].text ? Affinity::Text : Affinity::Numeric, false},
                    schema_.columns[*f].type});
  }
  own->name = own->FieldList();
  const IndexInfo* index = own.get();
  PgKeysetQuery query(select_, std::move(keys), IdentityKeys(schema_));
  return std::make_unique<PgCursor>(*this, index, std::move(own), std::move(query), false);
}

PgCursor::PgCursor(PgTable& table, const IndexInfo* index, std::unique_ptr<IndexInfo> own, PgKeysetQuery query,
                   bool unique)
    : table_(table), index_(index), own_(std::move(own)), query_(std::move(query)), keys_(query_.KeyFields()),
      unique_(unique) {}

PgCursor::~PgCursor() {
  PgConnection& c = table_.connection();
  for (const auto& [shape, statement] : reads_) c.Forget(statement);
  for (const auto* cache : {&locates_, &compares_})
    for (const auto& [shape, statement] : *cache) c.Forget(statement);
}

void PgCursor::SetRange(std::optional<Range> range) {
  if (range && (range->start.size() != range->end.size() || range->start.size() > keys_.size()))
    throw errors::InvalidRange(table_.name(), index_ ? index_->name : "");
  range_ = std::move(range);
  fixed_.clear();
  if (!range_ || range_->start.empty()) return;
  // Equal values byte for byte are equal under any collation; others the server compares.
  if (range_->start == range_->end || Order(range_->start, range_->end).second) fixed_ = range_->start;
}

Values PgCursor::KeyOf(const Record& r) const {
  Values key;
  for (const auto& k : keys_) key.push_back(k.field < r.values.size() ? r.values[k.field] : Value());
  return key;
}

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

int PgCursor::Locate(const Values& key) const {
  if (!range_ || range_->start.empty()) return 0;
  const std::size_t n = std::min(key.size(), range_->start.size());
  const Values k(key.begin(), key.begin() + static_cast<long>(n));
  if (!fixed_.empty() && std::equal(k.begin(), k.end(), fixed_.begin())) return 0;
  const Values start(range_->start.begin(), range_->start.begin() + static_cast<long>(n));
  const Values end(range_->end.begin(), range_->end.begin() + static_cast<long>(n));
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

std::vector<Record> PgCursor::Run(Direction direction, const std::optional<Position>& from, const Record* record,
                                  std::size_t n) {
  std::vector<Record> out;
  if (n == 0) return out;
  const bool general = GeneralRange();
  const std::vector<bool> startBlank = general ? Blanks(range_->start) : std::vector<bool>{};
  const std::vector<bool> endBlank = general ? Blanks(range_->end) : std::vector<bool>{};
  const Values identity = record ? table_.IdentityOf(*record) : Values{};
  for (const TierShape& tier : KeysetTiers(keys_, unique_, direction, from, fixed_)) {
    auto it = reads_.find(Shape{tier, startBlank, endBlank});
    if (it == reads_.end()) {
      PgConnection::Prepared statement;
      statement.sql = query_.TierSql(tier, startBlank, endBlank);
      it = reads_.emplace(Shape{tier, startBlank, endBlank}, std::move(statement)).first;
    }
    std::vector<const Value*> values;
    for (const TierParameter& p : KeysetParameters(tier, from, fixed_)) values.push_back(p.value);
    if (tier.step == TierStep::Rowid)
      for (const Value& v : identity) values.push_back(&v);
    if (general) {
      AddNonBlank(range_->start, values);
      AddNonBlank(range_->end, values);
    }
    const Value limit = std::to_string(n - out.size());
    values.push_back(&limit);
    PgResult result = table_.Run(it->second, values);
    for (int row = 0; row < result.Rows(); ++row) out.push_back(table_.ReadRow(result, row));
    if (out.size() == n) break;
  }
  if (direction == Direction::Backward) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Record> PgCursor::First(std::size_t n) { return Run(Direction::Forward, std::nullopt, nullptr, n); }
std::vector<Record> PgCursor::Last(std::size_t n) { return Run(Direction::Backward, std::nullopt, nullptr, n); }

std::vector<Record> PgCursor::After(const Record& from, std::size_t n) {
  const int where = Locate(KeyOf(from));
  if (where < 0) return First(n);
  if (where > 0) return {};
  return Run(Direction::Forward, Position{KeyOf(from), from.rowid, false, {}}, &from, n);
}

std::vector<Record> PgCursor::Before(const Record& from, std::size_t n) {
  const int where = Locate(KeyOf(from));
  if (where > 0) return Last(n);
  if (where < 0) return {};
  return Run(Direction::Backward, Position{KeyOf(from), from.rowid, false, {}}, &from, n);
}

std::vector<Record> PgCursor::Seek(const Values& key, std::size_t n) {
  if (key.size() > keys_.size()) throw errors::InvalidRange(table_.name(), index_ ? index_->name : "");
  const int where = Locate(key);
  if (where > 0) return {};
  if (where < 0 || key.empty()) return First(n);
  // In an equality range the tiers hold its values: a shorter key reads from its start.
  return Run(Direction::Forward, Position{key, std::nullopt, true, {}}, nullptr, n);
}

std::optional<Record> PgCursor::Refind(const Record& record) {
  std::optional<Record> found = table_.Reread(record);
  if (found && !InRange(*found)) return std::nullopt;
  return found;
}

std::pair<bool, bool> PgCursor::Order(const Values& a, const Values& b) const {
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

int PgCursor::Compare(const Record& a, const Record& b) const {
  Values av = KeyOf(a), bv = KeyOf(b);
  for (const Value& v : table_.IdentityOf(a)) av.push_back(v);
  for (const Value& v : table_.IdentityOf(b)) bv.push_back(v);
  const auto [before, equal] = Order(av, bv);
  return before ? -1 : equal ? 0 : 1;
}

bool PgCursor::InRange(const Record& record) const { return Locate(KeyOf(record)) == 0; }

std::vector<std::string> PgCursor::PreparedSql() const {
  std::vector<std::string> sql;
  for (const auto& [shape, statement] : reads_) sql.push_back(statement.sql);
  return sql;
}

}  // namespace engine
