// How a server cursor compares keys without asking the server, where that gives the
// server's own answer: a byte-order collation ("C", "POSIX", a C.UTF-8 database), an ICU
// collation whose version here is the version the server recorded for it (the same ICU
// rules), whole numbers, and the row's place (ctid). Any other collation or type is the
// server's to compare (PgCursor then asks it). Cheap: no statement, no allocation per call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Values.h"

struct UCollator;

namespace engine {

// What the catalog says of one key column's order.
struct PgOrderSpec {
  enum class Kind { Bytes, Icu, Integer, Place, Server } kind = Kind::Server;
  std::string icuLocale;   // Icu
  std::string icuVersion;  // Icu: as the server recorded it
  bool deterministic = true;
  bool descending = false;
  bool nullsLow = false;
};

class PgClientOrder {
 public:
  explicit PgClientOrder(const std::vector<PgOrderSpec>& keys);
  ~PgClientOrder();
  PgClientOrder(PgClientOrder&&) noexcept;
  PgClientOrder& operator=(PgClientOrder&&) noexcept;

  bool complete() const { return complete_; }  // every key compares here
  // Cursor order of key i: <0, 0, >0. Only when complete().
  int Compare(std::size_t i, const Value& a, const Value& b) const;

 private:
  struct Key {
    PgOrderSpec rule;
    UCollator* collator = nullptr;
  };
  std::vector<Key> keys_;
  bool complete_ = true;
};

// A row's place (ctid) "(block,offset)" as the server writes it.
std::pair<std::uint64_t, std::uint64_t> PgPlace(const std::string& ctid);

// The ICU version of a locale's collator here, as the server writes it ("153.120"); "" when
// ICU cannot open it.
std::string IcuCollatorVersion(const std::string& locale);

}  // namespace engine
