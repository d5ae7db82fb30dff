#include "engine/SqliteCursor.h"

#include <algorithm>
#include <map>

#include "engine/Errors.h"
#include "engine/KeysetQuery.h"
#include "engine/RangeCheck.h"
#include "engine/Sql.h"
#include "engine/SqliteErrors.h"
#include "engine/Statement.h"
#include "engine/IndexSelection.h"
#include "engine/SqliteTable.h"

namespace engine {

struct SqliteCursor::Impl {
  SqliteTable* table = nullptr;
  const IndexInfo* index = nullptr;
  KeysetQuery query;
  std::optional<Range> range;
  Values fixed;  // the leading values held equal when the range's start equals its end
  struct Prepared {
    std::string sql;
    Statement statement;
  };
  std::map<TierShape, Prepared> statements;  // by the tier's shape: SQL built and prepared once
  Impl(SqliteTable& t, const IndexInfo* i, std::vector<KeyField> keys)
      : table(&t), index(i), query(t.info(), std::move(keys), i && i->unique) {}

  const std::vector<KeyField>& keys() const { return query.keys(); }
  bool generalRange() const { return range && fixed.empty() && !range->start.empty(); }

  // The i-th value of a key, or of a record's key read in place: comparing records
  // (every row of a general range, each step of a search over sampled keys) copies none.
  static const Value& KeyAt(const Values& key, std::size_t i) { return key[i]; }
  const Value& KeyAt(const Record& r, std::size_t i) const {
    static const Value blank;
    const std::size_t f = keys()[i].field;
    return f < r.values.size() ? r.values[f] : blank;
  }
  static std::size_t KeySize(const Values& key) { return key.size(); }
  std::size_t KeySize(const Record&) const { return keys().size(); }

  // Compares the first n key values of a record (or a key) with those of another.
  template <typename A, typename B>
  int ComparePrefix(const A& a, const B& b, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
      const KeyField& k = keys()[i];
      int c = CompareValues(KeyAt(a, i), KeyAt(b, i), k.collation, k.affinity);
      if (c != 0) return k.descending ? -c : c;
    }
    return 0;
  }
  Values KeyOf(const Record& r) const { return KeyValues(keys(), r); }
  // <0 before the range, 0 inside, >0 after it, for a record or a key (which may be
  // longer than the range).
  template <typename K>
  int Locate(const K& key) const {
    if (!range || range->start.empty()) return 0;
    std::size_t n = std::min(KeySize(key), range->start.size());
    if (ComparePrefix(key, range->start, n) < 0) return -1;
    if (ComparePrefix(key, range->end, n) > 0) return 1;
    return 0;
  }

  // The position of a record: its key, bound as it was stored when it was read. In a field
  // without a declared type a number and its text are different values.
  Position PositionOf(const Record& from) const {
    Position p{KeyOf(from), from.rowid, false, {}};
    if (from.storage.size() == from.values.size())
      for (const auto& k : keys()) p.types.push_back(k.field < from.storage.size() ? from.storage[k.field] : 0);
    return p;
  }

  Statement& StatementFor(const TierShape& tier) {
    auto it = statements.find(tier);
    if (it == statements.end()) {
      std::string sql = query.Sql(tier);
      Statement statement(table->handle(), sql);
      it = statements.emplace(tier, Prepared{std::move(sql), std::move(statement)}).first;
    }
    return it->second.statement;
  }

  std::vector<Record> Run(Direction direction, const std::optional<Position>& from, std::size_t n) {
    std::vector<Record> out;
    if (n == 0) return out;
    try {
      for (const TierShape& tier : query.Tiers(direction, from, fixed)) {
        Statement& s = StatementFor(tier);
        ResetGuard guard(s);
        Bind(s, tier, from, n - out.size());
        while (s.Step()) {
          Record r = query.rows().Read(s);
          // A general range is not in the SQL: the first record outside it ends the read.
          if (generalRange() && Locate(r) != 0) return Finish(direction, out);
          out.push_back(std::move(r));
        }
        if (out.size() == n) break;
      }
    } catch (const SqliteFailure& f) {
      throw UseError(f, table->name());
    }
    return Finish(direction, out);
  }
  // Binds a tier's values, then its LIMIT (or OFFSET, or the most it counts).
  void Bind(Statement& s, const TierShape& tier, const std::optional<Position>& from, std::uint64_t last) const {
    int p = 0;
    for (const TierParameter& parameter : KeysetParameters(tier, from, fixed)) s.BindAs(++p, *parameter.value, parameter.type);
    if (tier.step == TierStep::Rowid) s.Bind(++p, *from->rowid);
    s.Bind(++p, static_cast<std::int64_t>(last));
  }

  // The record after `skip` others, walking forwards from `from` tier by tier: a tier
  // that holds fewer is counted and passed as a whole.
  std::optional<Record> SkipOver(const std::optional<Position>& from, std::uint64_t skip) {
    try {
      for (TierShape tier : query.Tiers(Direction::Forward, from, fixed)) {
        tier.read = TierRead::Skip;
        Statement& s = StatementFor(tier);
        ResetGuard guard(s);
        Bind(s, tier, from, skip);
        if (s.Step()) {
          Record r = query.rows().Read(s);
          if (generalRange() && Locate(r) != 0) return std::nullopt;
          return r;
        }
        s.Reset();
        skip -= CountTier(tier, from, skip);
      }
    } catch (const SqliteFailure& f) {
      throw UseError(f, table->name());
    }
    return std::nullopt;
  }

  std::uint64_t CountTier(TierShape tier, const std::optional<Position>& from, std::uint64_t limit) {
    tier.read = TierRead::Count;
    Statement& s = StatementFor(tier);
    ResetGuard guard(s);
    Bind(s, tier, from, limit);
    s.Step();
    return static_cast<std::uint64_t>(s.Int64(0));
  }

  std::uint64_t Count(Direction direction, const std::optional<Position>& from, std::uint64_t limit) {
    std::uint64_t total = 0;
    try {
      for (const TierShape& tier : query.Tiers(direction, from, fixed)) {
        if (total >= limit) break;
        total += CountTier(tier, from, limit - total);
      }
    } catch (const SqliteFailure& f) {
      throw UseError(f, table->name());
    }
    return total;
  }

  static std::vector<Record> Finish(Direction direction, std::vector<Record>& out) {
    if (direction == Direction::Backward) std::reverse(out.begin(), out.end());
    return std::move(out);
  }

  std::optional<Position> RangeStart() const {
    if (!generalRange()) return std::nullopt;
    return Position{range->start, std::nullopt, true, {}};
  }
  std::optional<Position> RangeEnd() const {
    if (!generalRange()) return std::nullopt;
    return Position{range->end, std::nullopt, true, {}};
  }
};

std::unique_ptr<Cursor> SqliteTable::OpenCursor(const std::string& indexName) {
  const IndexInfo* index = nullptr;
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
  return std::unique_ptr<Cursor>(new SqliteCursor(std::make_unique<SqliteCursor::Impl>(*this, index, std::move(keys))));
}

// SQLite orders by an index: the one SelectIndexForFields picks for the list.
std::unique_ptr<Cursor> SqliteTable::OpenCursorOnFields(const std::string& fieldNames) {
  const IndexInfo* index = SelectIndexForFields(info_.indexes, fieldNames);
  return index ? OpenCursor(index->name) : nullptr;
}

SqliteCursor::SqliteCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteCursor::~SqliteCursor() = default;

const IndexInfo* SqliteCursor::index() const { return impl_->index; }
const std::optional<Range>& SqliteCursor::range() const { return impl_->range; }

void SqliteCursor::SetRange(std::optional<Range> range) {
  CheckRange(range, impl_->keys().size(), impl_->table->name(), impl_->index);
  impl_->range = std::move(range);
  impl_->fixed.clear();
  const auto& r = impl_->range;
  if (r && !r->start.empty() && impl_->ComparePrefix(r->start, r->end, r->start.size()) == 0) impl_->fixed = r->start;
}

std::vector<Record> SqliteCursor::First(std::size_t n) { return impl_->Run(Direction::Forward, impl_->RangeStart(), n); }
std::vector<Record> SqliteCursor::Last(std::size_t n) { return impl_->Run(Direction::Backward, impl_->RangeEnd(), n); }

std::vector<Record> SqliteCursor::After(const Record& from, std::size_t n) {
  int where = impl_->Locate(from);
  if (where < 0) return First(n);
  if (where > 0) return {};
  return impl_->Run(Direction::Forward, impl_->PositionOf(from), n);
}

std::vector<Record> SqliteCursor::Before(const Record& from, std::size_t n) {
  int where = impl_->Locate(from);
  if (where > 0) return Last(n);
  if (where < 0) return {};
  return impl_->Run(Direction::Backward, impl_->PositionOf(from), n);
}

std::vector<Record> SqliteCursor::Seek(const Values& key, std::size_t n) {
  CheckSeekKey(key, impl_->keys().size(), impl_->table->name(), impl_->index);
  int where = impl_->Locate(key);
  if (where > 0) return {};
  const auto& r = impl_->range;
  // Before the range, or a shorter key that its start begins with: read from the start.
  if (where < 0 || (r && key.size() < r->start.size() && impl_->ComparePrefix(key, r->start, key.size()) == 0))
    return First(n);
  if (key.empty()) return First(n);
  return impl_->Run(Direction::Forward, Position{key, std::nullopt, true, {}}, n);
}

std::optional<Record> SqliteCursor::Skip(const Record* from, std::uint64_t m) {
  if (!from) return impl_->SkipOver(impl_->RangeStart(), m);
  if (m == 0) return *from;
  const int where = impl_->Locate(*from);
  if (where > 0) return std::nullopt;
  if (where < 0) return impl_->SkipOver(impl_->RangeStart(), m - 1);
  return impl_->SkipOver(impl_->PositionOf(*from), m - 1);
}

std::uint64_t SqliteCursor::CountAfter(const Record* from, std::uint64_t limit) {
  if (!from) return impl_->Count(Direction::Forward, impl_->RangeStart(), limit);
  const int where = impl_->Locate(*from);
  if (where > 0) return 0;
  if (where < 0) return impl_->Count(Direction::Forward, impl_->RangeStart(), limit);
  return impl_->Count(Direction::Forward, impl_->PositionOf(*from), limit);
}

std::uint64_t SqliteCursor::CountBefore(const Record& from, std::uint64_t limit) {
  const int where = impl_->Locate(from);
  if (where < 0) return 0;
  if (where > 0) return impl_->Count(Direction::Backward, impl_->RangeEnd(), limit);
  return impl_->Count(Direction::Backward, impl_->PositionOf(from), limit);
}

bool SqliteCursor::RangeInSql() const { return !impl_->generalRange(); }

std::optional<Record> SqliteCursor::Refind(const Record& stored) {
  auto record = impl_->table->Read(stored.rowid);
  if (record && !InRange(*record)) return std::nullopt;
  return record;
}

int SqliteCursor::Compare(const Record& a, const Record& b) const {
  int c = impl_->ComparePrefix(a, b, impl_->keys().size());
  if (c != 0) return c;
  return a.rowid < b.rowid ? -1 : a.rowid > b.rowid ? 1 : 0;
}

bool SqliteCursor::InRange(const Record& record) const { return impl_->Locate(record) == 0; }
int SqliteCursor::Locate(const Record& record) const { return impl_->Locate(record); }

std::vector<std::size_t> SqliteCursor::PositionFields() const {
  std::vector<std::size_t> fields;
  for (const KeyField& k : impl_->keys()) fields.push_back(k.field);
  return fields;
}

Cursor::Opener SqliteCursor::SameOrder() const {
  return [name = impl_->index ? impl_->index->name : std::string()](Table& table) { return table.OpenCursor(name); };
}

std::vector<std::string> SqliteCursor::PreparedSql() const {
  std::vector<std::string> sql;
  for (const auto& [shape, prepared] : impl_->statements) sql.push_back(prepared.sql);
  return sql;
}

}  // namespace engine
