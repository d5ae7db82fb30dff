#include "engine/KeysetQuery.h"

#include <algorithm>

#include "engine/Sql.h"

namespace engine {

// Collects the conditions and parameters of one tier.
struct KeysetQuery::Builder {
  std::vector<std::string> conditions;
  Values values;
  std::vector<int> types;

  std::string Parameter(const Value& value, int type) {
    values.push_back(value);
    types.push_back(type);
    return "?" + std::to_string(values.size());
  }
  void Equal(const KeyField& key, const Value& value, int type = 0) {
    if (!value)
      conditions.push_back(key.column + " IS NULL");
    else
      conditions.push_back(key.column + " = " + Parameter(value, type) + " COLLATE " + key.collation);
  }
  void Greater(const KeyField& key, const Value& value, int type) {
    conditions.push_back(key.column + " > " + Parameter(value, type) + " COLLATE " + key.collation);
  }
  // "IS NOT NULL" would scan past every blank; a bound below every value seeks. Under
  // text affinity every value is a text (or blob) >= ''; otherwise numbers come first,
  // and -1e999 (minus infinity) is below them all. Constants, so no parameter.
  void NotNull(const KeyField& key) {
    conditions.push_back(key.column + (key.affinity == Affinity::Text ? " >= ''" : " >= -1e999") + " COLLATE " +
                         key.collation);
  }
  void Less(const KeyField& key, const Value& value, int type) {
    conditions.push_back(key.column + " < " + Parameter(value, type) + " COLLATE " + key.collation);
  }
};

namespace {

// The ways one field can move past `value` in the walk's direction, in walk order.
// Each entry adds one condition; the walk order of the field is asc with blanks first,
// desc with blanks last, and a backward walk reverses it.
enum class Step { Greater, Less, IsNull, NotNull };

std::vector<Step> StepsPast(const KeyField& key, const Value& value, Direction direction) {
  bool up = key.descending == (direction == Direction::Backward);  // the walk meets larger values next
  if (up) return value ? std::vector<Step>{Step::Greater} : std::vector<Step>{Step::NotNull};
  // Walking towards smaller values: blanks, the smallest of all, come last.
  return value ? std::vector<Step>{Step::Less, Step::IsNull} : std::vector<Step>{};
}

}  // namespace

KeysetQuery::KeysetQuery(const TableInfo& info, std::vector<KeyField> keys, bool unique)
    : keys_(std::move(keys)), unique_(unique) {
  rowid_ = info.rowidName;
  select_ = "SELECT " + rowid_;
  for (const auto& field : info.fields) select_ += ", " + QuoteIdentifier(field.name);
  select_ += " FROM " + QuoteIdentifier(info.name);
  for (const auto& key : keys_) {
    std::string term = key.column + " COLLATE " + key.collation;
    orderForward_ += term + (key.descending ? " DESC, " : " ASC, ");
    orderBackward_ += term + (key.descending ? " ASC, " : " DESC, ");
  }
  orderForward_ = " ORDER BY " + orderForward_ + rowid_ + " ASC";
  orderBackward_ = " ORDER BY " + orderBackward_ + rowid_ + " DESC";
}

std::vector<Tier> KeysetQuery::Tiers(Direction direction, const std::optional<Position>& from,
                                     const Values& fixed) const {
  const std::size_t m = fixed.size();
  std::vector<Tier> tiers;
  auto typeOf = [&](std::size_t i) { return i < from->types.size() ? from->types[i] : 0; };
  // A tier holds `fixed`, then from's values m..equal-1 equal, then calls `last` for its own condition.
  auto add = [&](std::size_t equal, auto&& last) {
    Builder b;
    for (std::size_t i = 0; i < m; ++i) b.Equal(keys_[i], fixed[i]);
    for (std::size_t i = m; i < equal; ++i) b.Equal(keys_[i], from->values[i], typeOf(i));
    Tier tier;
    last(b, tier);
    if (tier.rowid)
      b.conditions.push_back(rowid_ + (direction == Direction::Forward ? " > ?" : " < ?") +
                             std::to_string(b.values.size() + 1));
    std::string sql = select_;
    for (std::size_t i = 0; i < b.conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + b.conditions[i];
    sql += direction == Direction::Forward ? orderForward_ : orderBackward_;
    std::size_t limit = b.values.size() + (tier.rowid ? 2 : 1);
    tier.sql = sql + " LIMIT ?" + std::to_string(limit);
    tier.values = std::move(b.values);
    tier.types = std::move(b.types);
    tiers.push_back(std::move(tier));
  };
  auto none = [](Builder&, Tier&) {};

  if (!from) {
    add(m, none);
    return tiers;
  }
  const std::size_t j = from->values.size();
  // On a unique index no other record has from's key, unless a value is blank, or an
  // untyped field's value is bound as text without knowing how it was stored.
  auto blank = [](const Value& v) { return !v; };
  auto untyped = [](const KeyField& k) { return k.affinity == Affinity::Blob; };
  const bool oneRecordPerKey = unique_ && j == keys_.size() && j > 0 &&
                               std::none_of(from->values.begin(), from->values.end(), blank) &&
                               std::none_of(fixed.begin(), fixed.end(), blank) &&
                               (from->types.size() >= j || std::none_of(keys_.begin(), keys_.end(), untyped));
  if (from->rowid) {
    if (!oneRecordPerKey) add(j, [&](Builder&, Tier& t) { t.rowid = from->rowid; });
  } else if (from->inclusive)
    add(j, none);
  for (std::size_t i = j; i-- > m;) {
    for (Step step : StepsPast(keys_[i], from->values[i], direction)) {
      add(i, [&](Builder& b, Tier&) {
        const KeyField& key = keys_[i];
        switch (step) {
          case Step::Greater: b.Greater(key, from->values[i], typeOf(i)); break;
          case Step::Less: b.Less(key, from->values[i], typeOf(i)); break;
          case Step::IsNull: b.conditions.push_back(key.column + " IS NULL"); break;
          case Step::NotNull: b.NotNull(key); break;
        }
      });
    }
  }
  return tiers;
}

}  // namespace engine
