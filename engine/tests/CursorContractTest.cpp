// The contract every driver's cursor keeps, run on each driver: for every range of a
// small table (none, equal ends, ends between, empty, blank, a value no record has) and
// from every record of the table, those inside the range and those before and after it,
// each read, skip, count, locate and re-find is checked against a model made from the
// database's own ORDER BY (with the equal keys of a group told apart by dense_rank, so
// that ties, blanks and the order's collation are the database's, not the test's).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Cursor.h"
#include "engine/ReadBatch.h"
#include "engine/Record.h"
#include "engine/Table.h"
#include "engine/Traffic.h"
#include "engine/tests/support/RowIds.h"
#include "engine/tests/support/TestDatabase.h"

namespace engine {
namespace {

using testing::Driver;
using testing::NumberOf;
using testing::ScratchFolder;
using testing::TestDatabase;

// A range end: a value of the table's key (blank: the blanks), or a value no record has,
// which sorts right after the records holding `after` (empty when it is present).
struct End {
  Value value;
  Value after = std::nullopt;
  bool missing = false;
};
End Missing(std::string value, std::string after) { return {std::move(value), std::move(after), true}; }

struct RangeCase {
  const char* name;
  std::optional<std::pair<End, End>> ends;  // nothing: no range
};

struct Fixture {
  const char* name;
  const char* columns;  // on SQLite; the server has no field without a type
  const char* order;    // the index's order, as ORDER BY writes it (the server adds its NULLS LAST)
  const char* index;
  std::vector<std::pair<const char*, Value>> rows;  // SQL literal of K, V
  std::vector<RangeCase> ranges;
  bool sqliteOnly = false;
};

const Value kBlank;

std::vector<Fixture> Fixtures() {
  // Ties under the case-blind order (abc, ABC, Abc; b, B), two blanks, an empty text.
  const std::vector<std::pair<const char*, Value>> names = {
      {"'b'", "v1"},  {"NULL", "v2"}, {"'abc'", "v3"}, {"'zz'", "v4"}, {"'ABC'", "v5"}, {"''", "v6"},
      {"'a'", "v7"},  {"'B'", "v8"},  {"NULL", "v9"},  {"'Abc'", "v10"}, {"'abd'", "v11"}};
  std::vector<RangeCase> ranges = {
      {"none", std::nullopt},
      {"equal", std::pair{End{"abc"}, End{"abc"}}},
      {"equal in another case", std::pair{End{"ABC"}, End{"abc"}}},
      {"equal blank", std::pair{End{kBlank}, End{kBlank}}},
      {"equal to a value no record has", std::pair{Missing("abcd", "abc"), Missing("abcd", "abc")}},
      {"between", std::pair{End{"abc"}, End{"b"}}},
      {"between the first values", std::pair{End{""}, End{"abc"}}},
      {"between to the last", std::pair{End{"b"}, End{"zz"}}},
      {"between from a blank", std::pair{End{kBlank}, End{"a"}}},
      {"between to a blank", std::pair{End{"b"}, End{kBlank}}},
      {"between values no record has", std::pair{Missing("abcd", "abc"), Missing("zzz", "zz")}},
      {"empty: ends reversed", std::pair{End{"b"}, End{"abc"}}},
  };
  // A field without a type: 5 and '5' are different values, a blob sorts after every text.
  const std::vector<std::pair<const char*, Value>> untyped = {
      {"'5'", "t5"}, {"5", "i5"}, {"x'35'", "b5"}, {"NULL", "n"}, {"4.5", "r"}, {"'a'", "ta"}, {"5", "i5b"},
      {"'10'", "t10"}, {"10", "i10"}};
  return {
      {"Ties", "\"K\" VARCHAR(10), \"V\" VARCHAR(10)", "\"K\" COLLATE NOCASE",
       "CREATE INDEX \"ix\" ON \"T\" (\"K\" COLLATE NOCASE)", names, ranges},
      {"Unique", "\"K\" VARCHAR(10), \"V\" VARCHAR(10)", "\"V\"", "CREATE UNIQUE INDEX \"ix\" ON \"T\" (\"V\")",
       names,
       {{"none", std::nullopt},
        {"equal", std::pair{End{"v3"}, End{"v3"}}},
        {"between", std::pair{End{"v10"}, End{"v5"}}},
        {"empty: ends reversed", std::pair{End{"v5"}, End{"v10"}}},
        {"equal to a value no record has", std::pair{Missing("v55", "v5"), Missing("v55", "v5")}}}},
      {"Untyped", "\"K\", \"V\" VARCHAR(10)", "\"K\"", "CREATE INDEX \"ix\" ON \"T\" (\"K\")", untyped,
       {{"none", std::nullopt}, {"equal text", std::pair{End{"a"}, End{"a"}}}}, true},
  };
}

struct Param {
  Driver driver;
  std::size_t fixture;
};

class CursorContract : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    fixture_ = Fixtures()[GetParam().fixture];
    db_ = TestDatabase::Make(GetParam().driver, scratch_);
    if (!db_) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    db_->WriteAlias();
    db_->CreateTable("T", fixture_.columns);
    for (const auto& [k, v] : fixture_.rows) db_->Exec("T.db", "INSERT INTO \"T\" (\"K\", \"V\") VALUES (" + std::string(k) + ", '" + *v + "')");
    db_->Exec("T.db", fixture_.index);
    const std::string order = std::string(fixture_.order) + (db_->server() ? " NULLS LAST" : "");
    for (const auto& row : db_->Rows("T.db", "SELECT rowid, dense_rank() OVER (ORDER BY " + order + "), \"K\", \"V\" FROM \"T\" ORDER BY " + order + ", rowid"))
      model_.push_back({std::stoll(*row[0]), 2 * std::stoi(*row[1]), row[2], row[3]});
    table_ = db_->Open("T.db");
    cursor_ = table_->OpenCursor("ix");
  }

  struct Row {
    std::int64_t id;
    int group;  // twice the dense rank of its key: a missing value sits at an odd number
    Value key;
    Value v;
  };
  // The value the range's key is read from: K, or V for the unique index.
  const Value& KeyOf(const Row& r) const { return std::string(fixture_.order) == "\"V\"" ? r.v : r.key; }
  int GroupOf(const End& end) const {
    const Value& present = end.missing ? end.after : end.value;
    for (const Row& r : model_)
      if (KeyOf(r) == present) return r.group + (end.missing ? 1 : 0);
    ADD_FAILURE() << "no record holds " << present.value_or("(blank)");
    return 0;
  }

  ScratchFolder scratch_;
  Fixture fixture_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Table> table_;
  std::unique_ptr<Cursor> cursor_;
  std::vector<Row> model_;  // every record, in the cursor's order
};

std::vector<std::int64_t> Ids(const std::vector<Record>& records) {
  std::vector<std::int64_t> ids;
  for (const Record& r : records) ids.push_back(NumberOf(r));
  return ids;
}
std::int64_t IdOf(const std::optional<Record>& r) { return r ? NumberOf(*r) : -1; }

TEST_P(CursorContract, EveryReadFromEveryRecordKeepsToTheRange) {
  if (!cursor_) return;
  std::vector<Record> all = cursor_->First(100);
  ASSERT_EQ(all.size(), model_.size());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(NumberOf(all[i]), model_[i].id) << "the whole order";
  const auto n = static_cast<std::int64_t>(model_.size());
  for (const RangeCase& c : fixture_.ranges) {
    SCOPED_TRACE(c.name);
    // The model's range: the records whose group lies between the ends', [lo, hi) in the order.
    std::int64_t lo = 0, hi = n;
    if (c.ends) {
      cursor_->SetRange(Range{{c.ends->first.value}, {c.ends->second.value}});
      const int from = GroupOf(c.ends->first), to = GroupOf(c.ends->second);
      lo = std::find_if(model_.begin(), model_.end(), [&](const Row& r) { return r.group >= from; }) - model_.begin();
      hi = std::max(lo, std::find_if(model_.begin(), model_.end(), [&](const Row& r) { return r.group > to; }) - model_.begin());
    } else {
      cursor_->SetRange(std::nullopt);
    }
    auto ids = [&](std::int64_t a, std::int64_t b) {
      std::vector<std::int64_t> out;
      for (std::int64_t i = std::max(a, lo); i < std::min(b, hi); ++i) out.push_back(model_[i].id);
      return out;
    };
    auto at = [&](std::int64_t i) { return i >= lo && i < hi ? model_[i].id : -1; };
    const bool counts = cursor_->RangeInSql();  // else counts may pass a range between two values
    EXPECT_EQ(Ids(cursor_->First(3)), ids(lo, lo + 3));
    EXPECT_EQ(Ids(cursor_->Last(3)), ids(hi - 3, hi));
    for (std::int64_t m : {0, 1, 3, 20}) EXPECT_EQ(IdOf(cursor_->Skip(nullptr, m)), at(lo + m)) << "skip " << m;
    if (counts) {
      EXPECT_EQ(cursor_->CountAfter(nullptr, 100), static_cast<std::uint64_t>(hi - lo));
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const Record& from = all[i];
      SCOPED_TRACE("from " + model_[i].v.value_or("?") + (i < lo ? " (before)" : i >= hi ? " (after)" : " (within)"));
      const int where = i < lo ? -1 : i >= hi ? 1 : 0;
      EXPECT_EQ(cursor_->Locate(from) < 0 ? -1 : cursor_->Locate(from) > 0 ? 1 : 0, where);
      EXPECT_EQ(cursor_->InRange(from), where == 0);
      EXPECT_EQ(IdOf(cursor_->Refind(from)), where == 0 ? model_[i].id : -1);
      // Outside, a read starts at the range's near end (or finds nothing); within, next to `from`.
      const std::int64_t next = where < 0 ? lo : where > 0 ? hi : i + 1;
      const std::int64_t previous = where > 0 ? hi : where < 0 ? lo : i;
      for (std::int64_t k : {1, 2, 20}) {
        EXPECT_EQ(Ids(cursor_->After(from, static_cast<std::size_t>(k))), ids(next, next + k)) << "after, " << k;
        EXPECT_EQ(Ids(cursor_->Before(from, static_cast<std::size_t>(k))), ids(previous - k, previous)) << "before, " << k;
      }
      for (std::int64_t m : {1, 2, 4}) {
        const std::int64_t target = where < 0 ? lo + m - 1 : where > 0 ? hi : i + m;
        EXPECT_EQ(IdOf(cursor_->Skip(&from, static_cast<std::uint64_t>(m))), at(target)) << "skip " << m;
      }
      EXPECT_EQ(IdOf(cursor_->Skip(&from, 0)), model_[i].id);
      if (!counts) continue;
      for (std::uint64_t limit : {1u, 100u}) {
        EXPECT_EQ(cursor_->CountAfter(&from, limit), std::min<std::uint64_t>(limit, ids(next, n).size())) << limit;
        EXPECT_EQ(cursor_->CountBefore(from, limit), std::min<std::uint64_t>(limit, ids(0, previous).size())) << limit;
      }
    }
  }
}

// Reads run together in a batch give what each call gives alone, from every record and
// for every range; on a server the batch is one round trip, however many tiers it holds.
// A read asked for only together is left out when it would go alone, and on SQLite
// (which runs statements one by one) always.
TEST_P(CursorContract, ABatchOfReadsGivesWhatEachReadGivesAlone) {
  if (!cursor_) return;
  const std::vector<Record> all = cursor_->First(100);
  const bool server = db_->server();
  for (const RangeCase& c : fixture_.ranges) {
    SCOPED_TRACE(c.name);
    cursor_->SetRange(c.ends ? std::optional(Range{{c.ends->first.value}, {c.ends->second.value}}) : std::nullopt);
    const bool counts = cursor_->RangeInSql();
    for (std::size_t i = 0; i <= all.size(); ++i) {
      const Record* from = i < all.size() ? &all[i] : nullptr;  // the last round reads from the ends
      SCOPED_TRACE(from ? "from " + from->values[1].value_or("?") : std::string("from the ends"));
      ReadBatch batch;
      std::vector<std::pair<ReadBatch::Ticket, std::vector<std::int64_t>>> reads;
      std::vector<std::pair<ReadBatch::Ticket, std::uint64_t>> counted;
      for (std::size_t k : {1u, 2u, 20u}) {
        if (from) {
          reads.emplace_back(batch.After(*cursor_, *from, k), Ids(cursor_->After(*from, k)));
          reads.emplace_back(batch.Before(*cursor_, *from, k), Ids(cursor_->Before(*from, k)));
        } else {
          reads.emplace_back(batch.First(*cursor_, k), Ids(cursor_->First(k)));
          reads.emplace_back(batch.Last(*cursor_, k), Ids(cursor_->Last(k)));
        }
      }
      for (std::uint64_t limit : {1u, 3u, 100u})
        if (counts) counted.emplace_back(batch.CountAfter(*cursor_, from, limit), cursor_->CountAfter(from, limit));
      const ReadBatch::Ticket left = batch.First(*cursor_, 1, ReadBatch::When::OnlyTogether);
      const Traffic before = ThreadTraffic();
      batch.Run();
      const Traffic cost = ThreadTraffic() - before;
      if (server) {
        EXPECT_LE(cost.roundTrips, 1u) << cost.statements << " statements";
      }
      // Asked for only together: it ran with others, or none went to the server.
      if (!server) EXPECT_FALSE(batch.Ran(left));
      else if (batch.Ran(left)) EXPECT_GE(cost.statements, 2u);
      else EXPECT_EQ(cost.roundTrips, 0u);
      for (auto& [ticket, expected] : reads) EXPECT_EQ(Ids(batch.Records(ticket)), expected) << "read " << ticket;
      for (auto& [ticket, expected] : counted) EXPECT_EQ(batch.Count(ticket), expected) << "count " << ticket;
    }
  }
  ReadBatch alone;
  const ReadBatch::Ticket left = alone.First(*cursor_, 1, ReadBatch::When::OnlyTogether);
  const Traffic before = ThreadTraffic();
  alone.Run();
  EXPECT_EQ(ThreadTraffic() - before, Traffic{});
  EXPECT_FALSE(alone.Ran(left)) << "alone it would cost a round trip of its own";
  EXPECT_THROW(alone.Records(left), std::logic_error);
}

// A seek goes to the first record at or after a key, within the range: from before the
// range to its start, from after it nowhere; a key shorter than the range's values is
// not possible with one field, so a seek with no values reads from the start.
TEST_P(CursorContract, SeeksLandAtOrAfterTheKeyWithinTheRange) {
  if (!cursor_ || fixture_.sqliteOnly) return;  // a key to seek is a text: 5 and '5' are one
  const auto n = static_cast<std::int64_t>(model_.size());
  for (const RangeCase& c : fixture_.ranges) {
    SCOPED_TRACE(c.name);
    int from = -1, to = 1 << 30;
    if (c.ends) {
      cursor_->SetRange(Range{{c.ends->first.value}, {c.ends->second.value}});
      from = GroupOf(c.ends->first);
      to = GroupOf(c.ends->second);
    } else {
      cursor_->SetRange(std::nullopt);
    }
    for (const Row& key : model_) {
      std::int64_t expected = -1;
      for (std::int64_t i = 0; i < n; ++i)
        if (model_[i].group >= key.group && model_[i].group >= from && model_[i].group <= to) {
          expected = model_[i].id;
          break;
        }
      const std::vector<Record> found = cursor_->Seek({KeyOf(key)}, 1);
      EXPECT_EQ(found.empty() ? -1 : NumberOf(found[0]), expected) << "seek " << KeyOf(key).value_or("(blank)");
    }
    const std::vector<Record> first = cursor_->First(1), seek = cursor_->Seek({}, 1);
    EXPECT_EQ(Ids(seek), Ids(first));
  }
}

std::vector<Param> Params() {
  std::vector<Param> out;
  for (Driver d : {Driver::Sqlite, Driver::Postgres})
    for (std::size_t f = 0; f < Fixtures().size(); ++f)
      if (d == Driver::Sqlite || !Fixtures()[f].sqliteOnly) out.push_back({d, f});  // a server's fields all have a type
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, CursorContract, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                           return testing::DriverName({p.param.driver, 0}) + Fixtures()[p.param.fixture].name;
                         });

}  // namespace
}  // namespace engine
