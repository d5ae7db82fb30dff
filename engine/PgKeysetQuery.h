// The SQL of a server cursor's keyset reads: the tiers of KeysetTiers written for
// PostgreSQL, over the order's fields and then the row identity (the primary key, or the
// hidden identity column, or ctid). Each comparison carries the order's collation on the
// column side and ORDER BY repeats the collations, directions and blank placement, so a
// tier is an index seek where an index has the order's columns. A range between two
// different values is a filter of every tier (never NULL: blanks are tested by IS NULL).
// The same comparisons, with bound values in place of columns, tell where a key lies
// against the range and how two records compare, with the server's own collations.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/KeysetQuery.h"
#include "engine/PgClientOrder.h"

namespace engine {

struct PgKeyField {
  KeyField key;           // column, direction, collation ("" the column's own), nullsLow
  unsigned type = 0;      // the column's type oid, for a value compared in its place
  PgOrderSpec order;      // how it compares without the server, where it can (direction and blanks included)
};

class PgKeysetQuery {
 public:
  // columns: "<rowid>, <fields>"; table: quoted and qualified; identity: the tie-break
  // columns, ascending, with their collations and types.
  PgKeysetQuery(std::string columns, std::string table, std::vector<PgKeyField> keys, std::vector<PgKeyField> identity);

  const std::vector<PgKeyField>& keys() const { return keys_; }
  const std::vector<PgKeyField>& identity() const { return identity_; }
  std::vector<KeyField> KeyFields() const;  // for KeysetTiers

  // `range`: the blank pattern of the start and end values of a general range (empty:
  // none). Parameters: the tier's values (KeysetParameters), the identity values (Rowid
  // step), the non-blank start values, the non-blank end values, then LIMIT (Skip: OFFSET;
  // Count: the most it counts).
  std::string TierSql(const TierShape& tier, const std::vector<bool>& startBlank,
                      const std::vector<bool>& endBlank) const;

  // SELECT of two booleans: whether a key of n values lies at or after `start` and at or
  // before `end` (as far as both go). Parameters: the non-blank key values, start's, end's;
  // typed as the columns. Blank patterns make the shape.
  std::string LocateSql(const std::vector<bool>& keyBlank, const std::vector<bool>& startBlank,
                        const std::vector<bool>& endBlank, std::vector<unsigned>& types) const;
  // SELECT of two booleans: whether a sorts before b, and whether they are equal, over the
  // order's fields and the identity. Parameters: a's non-blank values, then b's.
  std::string CompareSql(const std::vector<bool>& aBlank, const std::vector<bool>& bBlank,
                         std::vector<unsigned>& types) const;

 private:
  std::string select_, table_;
  std::vector<PgKeyField> keys_, identity_;
  std::string orderForward_, orderBackward_;
};

}  // namespace engine
