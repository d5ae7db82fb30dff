#include "engine/PgKeysetQuery.h"

#include <algorithm>

namespace engine {

namespace {

// One side of a comparison: a column (its value unknown when the SQL is written), or a
// bound value whose blankness the statement's shape fixes.
struct Operand {
  enum Kind { Column, Blank, Value } kind;
  std::string sql;  // the column, or the parameter
};

// Writes $1, $2, ... in the order the values are bound.
class Parameters {
 public:
  std::string Next() {  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "$" + std::to_string(...)
    std::string text = "$";
    text += std::to_string(++count_);
    return text;
  }
  std::vector<Operand> Values(const std::vector<bool>& blank) {
    std::vector<Operand> out;
    for (bool b : blank) out.push_back(b ? Operand{Operand::Blank, ""} : Operand{Operand::Value, Next()});
    return out;
  }

 private:
  int count_ = 0;
};

// Folds the exact texts TRUE and FALSE, which Earlier, Equal and Precedes return when the blanks
// alone decide. A folded side vanishes together with its placeholders, though their numbers stay
// taken.
std::string Or(const std::string& a, const std::string& b) {
  if (a == "TRUE" || b == "TRUE") return "TRUE";
  if (a == "FALSE") return b;
  if (b == "FALSE") return a;
  return "(" + a + " OR " + b + ")";
}

std::string And(const std::string& a, const std::string& b) {
  if (a == "FALSE" || b == "FALSE") return "FALSE";
  if (a == "TRUE") return b;
  if (b == "TRUE") return a;
  return "(" + a + " AND " + b + ")";
}

std::string Collated(const KeyField& k, const std::string& sql) {
  return k.collation.empty() ? sql : sql + " COLLATE " + k.collation;
}

// Blanks come first in the cursor's order when they sort low in an ascending field.
bool BlanksEarly(const KeyField& k) { return k.nullsLow != k.descending; }

// a comes before b in the cursor's order, at one field; never NULL.
std::string Earlier(const KeyField& k, const Operand& a, const Operand& b) {
  // True also for a descending field whose blanks sort high: nullsLow false and descending true
  // differ.
  const bool early = BlanksEarly(k);
  const std::string op = k.descending ? " > " : " < ";
  // Keeps a column on the left with its collation, turning the operator round when the column is
  // b. For an ascending field, $1 before c is written as c > $1.
  auto compare = [&] {
    return b.kind == Operand::Column ? Collated(k, b.sql) + (k.descending ? " < " : " > ") + a.sql
                                     : Collated(k, a.sql) + op + b.sql;
  };
  // A blank does not precede another blank, nor anything at all when blanks come late. When they
  // come early it precedes every value, and for a column that means the column is not null.
  if (a.kind == Operand::Blank) return b.kind == Operand::Blank ? "FALSE" : !early ? "FALSE"
                                       : b.kind == Operand::Value ? "TRUE" : b.sql + " IS NOT NULL";
  if (b.kind == Operand::Blank) return early ? "FALSE" : a.kind == Operand::Value ? "TRUE" : a.sql + " IS NOT NULL";
  if (a.kind == Operand::Value && b.kind == Operand::Value) return compare();
  // One side is a column and the other a non-blank value from here on, as no caller pairs two
  // columns.
  const std::string& column = a.kind == Operand::Column ? a.sql : b.sql;
  const bool columnIsA = a.kind == Operand::Column;
  // The blank column is early: before any value when it is a, after every value when it is b.
  if (early == columnIsA) return "(" + column + " IS NULL OR " + compare() + ")";
  // The null test makes a blank column give FALSE, where the bare comparison would give NULL.
  return "(" + column + " IS NOT NULL AND " + compare() + ")";
}

// Two blanks count as equal here, unlike SQL's own =, so that keys with blanks can tie and the
// next field decides.
std::string Equal(const KeyField& k, const Operand& a, const Operand& b) {
  if (a.kind == Operand::Blank || b.kind == Operand::Blank) {
    if (a.kind == b.kind) return "TRUE";
    const Operand& other = a.kind == Operand::Blank ? b : a;
    return other.kind == Operand::Column ? other.sql + " IS NULL" : "FALSE";
  }
  if (a.kind == Operand::Value && b.kind == Operand::Value) return Collated(k, a.sql) + " = " + b.sql;
  const Operand& column = a.kind == Operand::Column ? a : b;
  const Operand& value = a.kind == Operand::Column ? b : a;
  return "(" + column.sql + " IS NOT NULL AND " + Collated(k, column.sql) + " = " + value.sql + ")";
}

// a's key lies before b's (strict), or at or before it (inclusive), over as many fields as both have.
std::string Precedes(const std::vector<KeyField>& keys, const std::vector<Operand>& a, const std::vector<Operand>& b,
                     bool inclusive, std::size_t i = 0) {
  const std::size_t n = std::min({keys.size(), a.size(), b.size()});
  if (i == n) return inclusive ? "TRUE" : "FALSE";
  // For ascending fields c1, c2 and a start of $1, $2 this gives, null tests aside, c1 > $1 OR (c1
  // = $1 AND (c2 > $2 OR c2 = $2)). The recursion ends at the shorter key, so an inclusive bound
  // on c1 alone admits every key that shares its value.
  return Or(Earlier(keys[i], a[i], b[i]), And(Equal(keys[i], a[i], b[i]), Precedes(keys, a, b, inclusive, i + 1)));
}

std::vector<Operand> Columns(const std::vector<KeyField>& keys) {
  std::vector<Operand> out;
  for (const auto& k : keys) out.push_back({Operand::Column, k.column});
  return out;
}

// Backward flips both the direction and the blank placement, giving the exact reverse of the
// forward order. An ascending field with low blanks is ASC NULLS FIRST forward and DESC NULLS LAST
// backward.
std::string OrderTerm(const KeyField& k, bool backward) {
  const bool descending = k.descending != backward;
  const bool nullsFirst = BlanksEarly(k) != backward;
  return Collated(k, k.column) + (descending ? " DESC" : " ASC") + (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
}

// A general range's ends as conditions on the columns; the values are bound next.
void AddRangeConditions(const std::vector<KeyField>& keys, Parameters& p, const std::vector<bool>& startBlank,
                        const std::vector<bool>& endBlank, std::vector<std::string>& conditions) {
  // Start is numbered before end. Both need at least one value, since their first elements are
  // read below.
  const std::vector<Operand> start = p.Values(startBlank), end = p.Values(endBlank);
  conditions.push_back(Precedes(keys, start, Columns(keys), true));
  conditions.push_back(Precedes(keys, Columns(keys), end, true));
  // Both leading ends given: blanks lie outside them, so the leading field's own bounds
  // hold too, and they are what an index scan stops at.
  if (start[0].kind == Operand::Value && end[0].kind == Operand::Value) {
    const KeyField& k = keys[0];
    // In a descending field the range starts at its larger value: from 9 to 3 becomes >= 3 AND <=
    // 9. The placeholders are used a second time, so nothing more is bound.
    const std::string& low = k.descending ? end[0].sql : start[0].sql;
    const std::string& high = k.descending ? start[0].sql : end[0].sql;
    conditions.push_back(Collated(k, k.column) + " >= " + low + " AND " + Collated(k, k.column) + " <= " + high);
  }
}

}  // namespace

// select_ is declared before table_ and so is built first, while `table` still holds its text;
// swapping the two members would build it from a moved-from string.
PgKeysetQuery::PgKeysetQuery(std::string columns, std::string table, std::vector<PgKeyField> keys,
                             std::vector<PgKeyField> identity)
    : select_("SELECT " + columns + " FROM " + table), table_(std::move(table)), keys_(std::move(keys)),
      identity_(std::move(identity)) {
  // The identity follows the order's fields in both clauses, so rows with equal keys still have a
  // fixed order.
  for (const auto& fields : {&keys_, &identity_})
    for (const PgKeyField& f : *fields) {
      orderForward_ += (orderForward_.empty() ? " ORDER BY " : ", ") + OrderTerm(f.key, false);
      orderBackward_ += (orderBackward_.empty() ? " ORDER BY " : ", ") + OrderTerm(f.key, true);
    }
}

std::vector<KeyField> PgKeysetQuery::KeyFields() const {
  std::vector<KeyField> out;
  for (const auto& f : keys_) out.push_back(f.key);
  return out;
}

std::string PgKeysetQuery::TierSql(const TierShape& tier, const std::vector<bool>& startBlank,
                                   const std::vector<bool>& endBlank) const {
  Parameters p;
  std::vector<std::string> conditions;
  for (std::size_t i = 0; i < tier.equal; ++i) {
    const KeyField& k = keys_[i].key;
    conditions.push_back(tier.blank[i] ? k.column + " IS NULL" : Collated(k, k.column) + " = " + p.Next());
  }
  const bool forward = tier.direction == Direction::Forward;
  switch (tier.step) {
    case TierStep::None: break;
    case TierStep::Greater:
    case TierStep::Less: {
      const KeyField& k = keys_[tier.equal].key;
      conditions.push_back(Collated(k, k.column) + (tier.step == TierStep::Greater ? " > " : " < ") + p.Next());
      break;
    }
    case TierStep::IsNull: conditions.push_back(keys_[tier.equal].key.column + " IS NULL"); break;
    case TierStep::NotNull: conditions.push_back(keys_[tier.equal].key.column + " IS NOT NULL"); break;
    case TierStep::Rowid: {
      std::string columns, values;
      for (const PgKeyField& f : identity_) {
        columns += (columns.empty() ? "" : ", ") + Collated(f.key, f.key.column);
        values += (values.empty() ? "" : ", ") + p.Next();
      }
      const char* op = forward ? " > " : " < ";
      conditions.push_back(identity_.size() == 1 ? columns + op + values : "(" + columns + ")" + op + "(" + values + ")");
      break;
    }
  }
  if (!startBlank.empty()) AddRangeConditions(KeyFields(), p, startBlank, endBlank, conditions);
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) where += (i ? " AND " : " WHERE ") + conditions[i];
  switch (tier.read) {
    case TierRead::Rows: return select_ + where + (forward ? orderForward_ : orderBackward_) + " LIMIT " + p.Next();
    case TierRead::Skip: {
      // The skipped entries are stepped over in a subquery of the order's columns and the
      // identity, which an index holding them answers without reading a row; the one row
      // found is read by its identity.
      std::string identity;
      for (const PgKeyField& f : identity_) identity += (identity.empty() ? "" : ", ") + f.key.column;
      return select_ + " WHERE " + (identity_.size() == 1 ? identity : "(" + identity + ")") + " = (SELECT " +
             identity + " FROM " + table_ + where + (forward ? orderForward_ : orderBackward_) + " LIMIT 1 OFFSET " +
             p.Next() + ")";
    }
    case TierRead::Count: return "SELECT count(*) FROM (SELECT 1 FROM " + table_ + where + " LIMIT " + p.Next() + ") s";
  }
  return "";
}

std::string PgKeysetQuery::LocateSql(const std::vector<bool>& keyBlank, const std::vector<bool>& startBlank,
                                     const std::vector<bool>& endBlank, std::vector<unsigned>& types) const {
  Parameters p;
  const std::vector<KeyField> keys = KeyFields();
  // Numbered key, start, end; the loop below lists the types in that same order. With only bound
  // values there is no column to give a placeholder its type, and folding can drop one from the
  // text altogether, so the types are passed separately.
  const std::vector<Operand> key = p.Values(keyBlank), start = p.Values(startBlank), end = p.Values(endBlank);
  types.clear();
  for (const auto* blanks : {&keyBlank, &startBlank, &endBlank})
    for (std::size_t i = 0; i < blanks->size(); ++i)
      if (!(*blanks)[i]) types.push_back(keys_[i].type);
  return "SELECT " + Precedes(keys, start, key, true) + ", " + Precedes(keys, key, end, true);
}

std::string PgKeysetQuery::CompareSql(const std::vector<bool>& aBlank, const std::vector<bool>& bBlank,
                                      std::vector<unsigned>& types) const {
  std::vector<KeyField> keys = KeyFields();
  std::vector<unsigned> fieldTypes;
  for (const auto& f : keys_) fieldTypes.push_back(f.type);
  for (const auto& f : identity_) {
    keys.push_back(f.key);
    fieldTypes.push_back(f.type);
  }
  Parameters p;
  const std::vector<Operand> a = p.Values(aBlank), b = p.Values(bBlank);
  types.clear();
  for (const auto* blanks : {&aBlank, &bBlank})
    for (std::size_t i = 0; i < blanks->size(); ++i)
      if (!(*blanks)[i]) types.push_back(fieldTypes[i]);
  // Two records with no values in common to compare come out as not before and equal.
  std::string equal = "TRUE";
  for (std::size_t i = 0; i < std::min({keys.size(), a.size(), b.size()}); ++i)
    equal = And(equal, Equal(keys[i], a[i], b[i]));
  return "SELECT " + Precedes(keys, a, b, false) + ", " + equal;
}

}  // namespace engine
