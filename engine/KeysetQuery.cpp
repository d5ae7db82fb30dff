#include "engine/KeysetQuery.h"

#include <algorithm>

#include "engine/RowIdAccess.h"
#include "engine/Sql.h"

namespace engine {

namespace {

// The ways one field can move past `value` in the walk's direction, in walk order.
// Each entry adds one condition. Walking towards larger values the blanks come last when
// they sort high, walking towards smaller ones when they sort low (SQLite's way).
std::vector<TierStep> StepsPast(const KeyField& key, const Value& value, Direction direction) {
  bool up = key.descending == (direction == Direction::Backward);  // the walk meets larger values next
  bool blanksLast = up != key.nullsLow;
  if (!value) return blanksLast ? std::vector<TierStep>{} : std::vector<TierStep>{TierStep::NotNull};
  TierStep past = up ? TierStep::Greater : TierStep::Less;
  return blanksLast && !key.neverBlank ? std::vector<TierStep>{past, TierStep::IsNull} : std::vector<TierStep>{past};
}

}  // namespace

KeysetQuery::KeysetQuery(const TableInfo& info, std::vector<KeyField> keys, bool unique)
    : rows_(info), keys_(std::move(keys)), unique_(unique) {
  rowid_ = info.rowidName;
  table_ = QuoteIdentifier(info.name);
  select_ = "SELECT " + rows_.columns() + " FROM " + table_;
  for (const auto& key : keys_) {
    std::string term = key.column + " COLLATE " + key.collation;
    orderForward_ += term + (key.descending ? " DESC, " : " ASC, ");
    orderBackward_ += term + (key.descending ? " ASC, " : " DESC, ");
  }
  orderForward_ = " ORDER BY " + orderForward_ + rowid_ + " ASC";
  orderBackward_ = " ORDER BY " + orderBackward_ + rowid_ + " DESC";
}

std::vector<TierShape> KeysetQuery::Tiers(Direction direction, const std::optional<Position>& from,
                                          const Values& fixed) const {
  return KeysetTiers(keys_, unique_, direction, from, fixed);
}

std::vector<TierShape> KeysetTiers(const std::vector<KeyField>& keys, bool unique, Direction direction,
                                   const std::optional<Position>& from, const Values& fixed) {
  const std::size_t m = fixed.size();
  std::vector<TierShape> tiers;
  // The equal fields are `fixed`, then from's values m..equal-1.
  auto add = [&](std::size_t equal, TierStep step) {
    TierShape tier{direction, equal, std::vector<bool>(equal), step};
    for (std::size_t i = 0; i < equal; ++i) tier.blank[i] = !(i < m ? fixed[i] : from->values[i]);
    tiers.push_back(std::move(tier));
  };
  if (!from) {
    add(m, TierStep::None);
    return tiers;
  }
  const std::size_t j = from->values.size();
  // On a unique index no other record has from's key, unless a value is blank, or an
  // untyped field's value is bound as text without knowing how it was stored.
  auto blank = [](const Value& v) { return !v; };
  auto untyped = [](const KeyField& k) { return k.affinity == Affinity::Blob; };
  const bool typed = from->record && RowIdAccess::Storage(from->record->id).size() == from->record->values.size();
  const bool oneRecordPerKey = unique && j == keys.size() && j > 0 &&
                               std::none_of(from->values.begin(), from->values.end(), blank) &&
                               std::none_of(fixed.begin(), fixed.end(), blank) &&
                               (typed || std::none_of(keys.begin(), keys.end(), untyped));
  if (from->record) {
    if (!oneRecordPerKey) add(j, TierStep::Rowid);
  } else if (from->inclusive) {
    add(j, TierStep::None);
  }
  for (std::size_t i = j; i-- > m;)
    for (TierStep step : StepsPast(keys[i], from->values[i], direction)) add(i, step);
  return tiers;
}

std::string KeysetQuery::Sql(const TierShape& tier) const {
  std::vector<std::string> conditions;
  int parameters = 0;
  auto parameter = [&] {  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "?" + std::to_string(...)
    std::string text = "?";
    text += std::to_string(++parameters);
    return text;
  };
  for (std::size_t i = 0; i < tier.equal; ++i) {
    const KeyField& key = keys_[i];
    if (tier.blank[i])
      conditions.push_back(key.column + " IS NULL");
    else
      conditions.push_back(key.column + " = " + parameter() + " COLLATE " + key.collation);
  }
  switch (tier.step) {
    case TierStep::None: break;
    case TierStep::Rowid:
      conditions.push_back(rowid_ + (tier.direction == Direction::Forward ? " > " : " < ") + parameter());
      break;
    case TierStep::Greater:
      conditions.push_back(keys_[tier.equal].column + " > " + parameter() + " COLLATE " + keys_[tier.equal].collation);
      break;
    case TierStep::Less:
      conditions.push_back(keys_[tier.equal].column + " < " + parameter() + " COLLATE " + keys_[tier.equal].collation);
      break;
    case TierStep::IsNull: conditions.push_back(keys_[tier.equal].column + " IS NULL"); break;
    case TierStep::NotNull: {
      // "IS NOT NULL" would scan past every blank; a bound below every value seeks. Under
      // text affinity every value is a text (or blob) >= ''; otherwise numbers come first,
      // and -1e999 (minus infinity) is below them all. Constants, so no parameter.
      const KeyField& key = keys_[tier.equal];
      conditions.push_back(key.column + (key.affinity == Affinity::Text ? " >= ''" : " >= -1e999") + " COLLATE " +
                           key.collation);
      break;
    }
  }
  std::string sql = tier.read == TierRead::Count ? "SELECT 1 FROM " + table_ : select_;
  for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  sql += tier.direction == Direction::Forward ? orderForward_ : orderBackward_;
  switch (tier.read) {
    case TierRead::Rows: return sql + " LIMIT " + parameter();
    case TierRead::Skip: return sql + " LIMIT 1 OFFSET " + parameter();
    case TierRead::Count: return "SELECT count(*) FROM (" + sql + " LIMIT " + parameter() + ")";
  }
  return sql;
}

std::vector<TierParameter> KeysetParameters(const std::vector<KeyField>& keys, const TierShape& tier,
                                            const std::optional<Position>& from, const Values& fixed) {
  // The storage class each value was read as, where the record says (SQLite, untyped fields, blobs).
  auto typeOf = [&](std::size_t i) {
    if (!from->record) return 0;
    const auto& storage = RowIdAccess::Storage(from->record->id);
    return keys[i].field < storage.size() ? static_cast<int>(storage[keys[i].field]) : 0;
  };
  std::vector<TierParameter> out;
  for (std::size_t i = 0; i < tier.equal; ++i) {
    if (tier.blank[i]) continue;
    if (i < fixed.size())
      out.push_back({&fixed[i], 0});
    else
      out.push_back({&from->values[i], typeOf(i)});
  }
  if (tier.step == TierStep::Greater || tier.step == TierStep::Less)
    out.push_back({&from->values[tier.equal], typeOf(tier.equal)});
  return out;
}

Values KeyValues(const std::vector<KeyField>& keys, const Record& record) {
  Values key;
  key.reserve(keys.size());
  for (const KeyField& k : keys) key.push_back(k.field < record.values.size() ? record.values[k.field] : Value());
  return key;
}

}  // namespace engine
