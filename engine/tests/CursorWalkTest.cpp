// Cursor walks in every kind of order, forwards and backwards, page by page, with and
// without ranges, checked against SQLite's own ORDER BY of the same rows; and the
// plan of every statement a cursor prepared: an index seek, never a scan or a sort.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Cursor.h"
#include "engine/SqliteTable.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::ScratchFolder;
using testing::SqlFile;
using testing::StatusOf;

constexpr const char* kSchema =
    "CREATE TABLE Child(Id VARCHAR(10) PRIMARY KEY, C_Name VARCHAR(30), C_Info VARCHAR(80), N INTEGER);"
    "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
    "CREATE INDEX indInfo ON Child(C_Info);"
    "CREATE INDEX indNameDesc ON Child(C_Name DESC);"
    "CREATE INDEX indCompound ON Child(C_Name COLLATE NOCASE, N DESC, C_Info);"
    "CREATE INDEX indN ON Child(N);"
    "CREATE INDEX indExpr ON Child(lower(C_Info));"
    "CREATE INDEX indPartial ON Child(N) WHERE N > 0;";

// Names that differ only in case, blanks, duplicates, numbers that sort differently as text.
void Fill(SqlFile& file) {
  const char* names[] = {"abc", "ABC", "Abd", nullptr, "b", "B", "abc", "", "a b", "Zed", "zed", "m\xc3\xbcller",
                         "M\xc3\x9cLLER"};
  const char* infos[] = {"x", "X", nullptr, "y", "x", "10", "9"};
  const char* numbers[] = {"1", "10", "9", nullptr, "-3", "1"};
  file.Exec("BEGIN");
  for (int i = 0; i < 120; ++i) {
    std::vector<std::optional<std::string>> v;
    v.push_back("id" + std::to_string(1000 + i));
    auto pick = [&](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    v.push_back(pick(names[(i * 7) % std::size(names)]));
    v.push_back(pick(infos[(i * 5) % std::size(infos)]));
    v.push_back(pick(numbers[(i * 3 + i / 7) % std::size(numbers)]));
    file.Rows("INSERT INTO Child VALUES(?, ?, ?, ?)", v);
  }
  file.Exec("COMMIT");
}

struct Order {
  const char* index;   // "" = the default order
  const char* orderBy; // the same order as SQL
};
const Order kOrders[] = {
    {"", "Id, rowid"},
    {"indC_Name", "C_Name COLLATE NOCASE, rowid"},
    {"indInfo", "C_Info, rowid"},
    {"indNameDesc", "C_Name DESC, rowid"},
    {"indCompound", "C_Name COLLATE NOCASE, N DESC, C_Info, rowid"},
    {"indN", "N, rowid"},
};

std::vector<std::int64_t> Rowids(const std::vector<Record>& records) {
  std::vector<std::int64_t> ids;
  for (const auto& r : records) ids.push_back(NumberOf(r));
  return ids;
}

std::vector<std::int64_t> Expected(SqlFile& file, const std::string& where, const std::string& orderBy,
                                   const std::vector<std::optional<std::string>>& params = {}) {
  std::vector<std::int64_t> ids;
  for (const auto& row : file.Rows("SELECT rowid FROM Child " + where + " ORDER BY " + orderBy, params))
    ids.push_back(std::stoll(*row[0]));
  return ids;
}

// Walks the whole cursor forwards and backwards in pages of `page` records. A walk
// that goes on past kMaxWalk records (a cursor that repeats itself) is cut short.
constexpr std::size_t kMaxWalk = 500;

std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> Walk(Cursor& cursor, std::size_t page) {
  std::vector<Record> forward = cursor.First(page);
  for (auto next = forward; !next.empty() && forward.size() < kMaxWalk;) {
    next = cursor.After(next.back(), page);
    EXPECT_LE(next.size(), page);
    forward.insert(forward.end(), next.begin(), next.end());
  }
  std::vector<Record> backward = cursor.Last(page);
  for (auto prior = backward; !prior.empty() && backward.size() < kMaxWalk;) {
    prior = cursor.Before(prior.front(), page);
    backward.insert(backward.begin(), prior.begin(), prior.end());
  }
  return {Rowids(forward), Rowids(backward)};
}

class CursorWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.Exec(kSchema);
    Fill(file_);
    table_ = SqliteTable::Open(scratch_ / "Child.db", "Child.db");
  }
  ScratchFolder scratch_;
  SqlFile file_{scratch_ / "Child.db"};
  std::unique_ptr<SqliteTable> table_;
};

TEST_F(CursorWalk, WholeTableInEveryOrderMatchesOrderBy) {
  for (const auto& order : kOrders) {
    auto cursor = table_->OpenCursor(order.index);
    auto expected = Expected(file_, "", order.orderBy);
    ASSERT_EQ(expected.size(), 120u);
    for (std::size_t page : {1u, 7u, 200u}) {
      auto [forward, backward] = Walk(*cursor, page);
      EXPECT_EQ(forward, expected) << order.index << " page " << page;
      EXPECT_EQ(backward, expected) << order.index << " page " << page;
    }
    // Compare() agrees with SQLite's order over neighbours.
    auto all = cursor->First(200);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(cursor->Compare(all[i - 1], all[i]), 0) << order.index;
  }
}

TEST_F(CursorWalk, RowidOrderWhenTheTableHasNoPrimaryKey) {
  SqlFile plainFile(scratch_ / "Plain.db");
  plainFile.Exec("ATTACH '" + (scratch_ / "Child.db").string() + "' AS c; CREATE TABLE Plain AS SELECT C_Name FROM c.Child;"
                 "DELETE FROM Plain WHERE rowid % 3 = 0");
  auto plain = SqliteTable::Open(scratch_ / "Plain.db", "Plain.db");
  auto cursor = plain->OpenCursor();
  EXPECT_EQ(cursor->index(), nullptr);
  std::vector<std::int64_t> expected;
  for (const auto& row : plainFile.Rows("SELECT rowid FROM Plain ORDER BY rowid")) expected.push_back(std::stoll(*row[0]));
  auto [forward, backward] = Walk(*cursor, 4);
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
}

// A REAL such as 1/3 has no exact 15-digit text: the cursor must still find its place.
TEST_F(CursorWalk, NumbersWithoutAShortTextKeepTheirPlace) {
  SqlFile reals(scratch_ / "Reals.db");
  reals.Exec("CREATE TABLE Reals(R REAL, Tag TEXT); CREATE INDEX indR ON Reals(R DESC);"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
             " INSERT INTO Reals SELECT CASE WHEN i % 11 = 0 THEN NULL ELSE (i % 20) / 3.0 END, i FROM n");
  auto table = SqliteTable::Open(scratch_ / "Reals.db", "Reals.db");
  auto cursor = table->OpenCursor("indR");
  std::vector<std::int64_t> expected;
  for (const auto& row : reals.Rows("SELECT rowid FROM Reals ORDER BY R DESC, rowid")) expected.push_back(std::stoll(*row[0]));
  auto [forward, backward] = Walk(*cursor, 2);
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
  Record third = *table->Read(2);
  EXPECT_EQ(third.values[0], "0.3333333333333333");
  EXPECT_EQ(table->Update(third, {third.values[0], "changed"}).values[1], "changed");
}

// A field without a declared type keeps numbers, texts and blobs apart: 5 and '5' are
// different values, and all numbers sort before all texts.
// Numbers, texts and blobs in one field: an untyped one holds them as given, a text or
// an integer field turns what it can into its own type and keeps the rest (blobs always).
TEST_F(CursorWalk, FieldsWithNumbersTextsAndBlobsWalkInOrder) {
  for (const char* type : {"", "VARCHAR(10)", "INTEGER"}) {
    SCOPED_TRACE(std::string("U ") + type);
    SqlFile mixed(scratch_ / "Mixed.db");
    mixed.Exec(std::string("DROP TABLE IF EXISTS Mixed; CREATE TABLE Mixed(U ") + type + ", Tag TEXT);"
               "CREATE INDEX indU ON Mixed(U);"
               "INSERT INTO Mixed VALUES (5, 'a'), ('5', 'b'), (5, 'c'), (2.5, 'd'), ('10', 'e'), (10, 'f'),"
               " (NULL, 'g'), (X'35', 'h'), ('abc', 'i'), (5.0, 'j'), (-1, 'k'), ('5', 'l'), (1.0/3, 'm'),"
               " (X'00FF10', 'n'), ('%n', 'o'), (X'0102', 'p'), (X'35', 'q')");
    auto table = SqliteTable::Open(scratch_ / "Mixed.db", "Mixed.db");
    auto cursor = table->OpenCursor("indU");
    std::vector<std::int64_t> expected;
    for (const auto& row : mixed.Rows("SELECT rowid FROM Mixed ORDER BY U, rowid")) expected.push_back(std::stoll(*row[0]));
    for (std::size_t page : {1u, 2u, 5u}) {
      auto [forward, backward] = Walk(*cursor, page);
      EXPECT_EQ(forward, expected) << "page " << page;
      EXPECT_EQ(backward, expected) << "page " << page;
    }
  }
}

// Walks the whole cursor the way a window pages through it: each read asks for one more
// record than it shows (to know whether more follow); the next read goes on from the
// last record shown, not from the last one read. Stops at kMaxPagedWalk records.
constexpr std::size_t kMaxPagedWalk = 20000;

std::vector<Record> PagedWalk(Cursor& cursor, std::size_t page, bool backward) {
  auto shown = [&](std::vector<Record> read) {  // without the record read beyond the page
    if (read.size() > page) read.erase(backward ? read.begin() : read.end() - 1);
    return read;
  };
  std::vector<Record> walk = shown(backward ? cursor.Last(page + 1) : cursor.First(page + 1));
  while (!walk.empty() && walk.size() < kMaxPagedWalk) {
    std::vector<Record> more =
        shown(backward ? cursor.Before(walk.front(), page + 1) : cursor.After(walk.back(), page + 1));
    if (more.empty()) break;
    walk.insert(backward ? walk.begin() : walk.end(), more.begin(), more.end());
  }
  return walk;
}

// The same over thousands of records, paged as a window pages; and from records read
// long before, as a window holds its first row while the cursor reads on.
TEST_F(CursorWalk, UntypedFieldsKeepTheirPlaceOverThousandsOfRecords) {
  SqlFile mixed(scratch_ / "Many.db");
  mixed.Exec("CREATE TABLE Many(U, Tag TEXT); CREATE INDEX indU ON Many(U);"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999)"
             " INSERT INTO Many SELECT CASE i % 7 WHEN 0 THEN CAST(i % 500 AS TEXT) WHEN 1 THEN (i % 300) / 4.0"
             " WHEN 2 THEN NULL ELSE i % 2000 END, i FROM n");
  auto table = SqliteTable::Open(scratch_ / "Many.db", "Many.db");
  auto cursor = table->OpenCursor("indU");
  std::vector<std::int64_t> expected;
  for (const auto& row : mixed.Rows("SELECT rowid FROM Many ORDER BY U, rowid")) expected.push_back(std::stoll(*row[0]));
  ASSERT_EQ(expected.size(), 6000u);
  for (std::size_t page : {1u, 16u, 64u, 100u}) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(Rowids(PagedWalk(*cursor, page, true)), expected);
    std::vector<Record> forward = PagedWalk(*cursor, page, false);
    ASSERT_EQ(Rowids(forward), expected);
    // Records of the walk's first pages, thousands of reads old: a blank, a number, a text.
    for (std::size_t at : {std::size_t{5}, std::size_t{3000}, expected.size() - 6}) {
      std::vector<std::int64_t> after(expected.begin() + at + 1, expected.begin() + at + 4);
      std::vector<std::int64_t> before(expected.begin() + at - 3, expected.begin() + at);
      EXPECT_EQ(Rowids(cursor->After(forward[at], 3)), after) << "after record " << at;
      EXPECT_EQ(Rowids(cursor->Before(forward[at], 3)), before) << "before record " << at;
    }
  }
}

// Beyond 2^53 a double no longer tells whole numbers apart; an INTEGER field holds them exactly.
TEST_F(CursorWalk, RangesOfLargeWholeNumbersHoldEachOfThem) {
  SqlFile big(scratch_ / "Big.db");
  big.Exec("CREATE TABLE Big(N INTEGER, Tag TEXT); CREATE INDEX indN ON Big(N);"
           "INSERT INTO Big VALUES (9007199254740994, 'a'), (9007199254740993, 'b'), (9007199254740992, 'c'),"
           " (9007199254740991, 'd'), (9007199254740993, 'e')");
  auto table = SqliteTable::Open(scratch_ / "Big.db", "Big.db");
  auto cursor = table->OpenCursor("indN");
  cursor->SetRange(Range{{"9007199254740992"}, {"9007199254740993"}});
  EXPECT_EQ(Rowids(cursor->First(10)), (std::vector<std::int64_t>{3, 2, 5}));
  EXPECT_EQ(Rowids(cursor->Last(10)), (std::vector<std::int64_t>{3, 2, 5}));
  EXPECT_TRUE(cursor->InRange(*table->Read(2)));
  EXPECT_FALSE(cursor->InRange(*table->Read(1)));
  EXPECT_FALSE(cursor->InRange(*table->Read(4)));
  EXPECT_LT(cursor->Compare(*table->Read(3), *table->Read(2)), 0);
  EXPECT_GT(cursor->Compare(*table->Read(1), *table->Read(5)), 0);
  cursor->SetRange(Range{{"9007199254740993"}, {"9007199254740993"}});
  EXPECT_EQ(Rowids(cursor->First(10)), (std::vector<std::int64_t>{2, 5}));
}

// A unique index holds each key once but any number of blanks: from a record with a
// key no other record shares that key, from a blank the later blanks come first.
TEST_F(CursorWalk, UniqueIndexesWithAndWithoutBlanksWalkInOrder) {
  SqlFile file(scratch_ / "Uniq.db");
  file.Exec("CREATE TABLE Uniq(K VARCHAR(10), L VARCHAR(10), Tag TEXT);"
            "CREATE UNIQUE INDEX indK ON Uniq(K COLLATE NOCASE); CREATE UNIQUE INDEX indKL ON Uniq(L, K);"
            "INSERT INTO Uniq VALUES ('b', 'x', 1), ('A', 'y', 2), ('d', 'x', 3), ('C', 'y', 4), ('e', 'x', 5)");
  auto walkMatches = [&](const char* index, const std::string& orderBy) {
    auto table = SqliteTable::Open(scratch_ / "Uniq.db", "Uniq.db");
    auto cursor = table->OpenCursor(index);
    std::vector<std::int64_t> expected;
    for (const auto& row : file.Rows("SELECT rowid FROM Uniq ORDER BY " + orderBy)) expected.push_back(std::stoll(*row[0]));
    for (std::size_t page : {1u, 2u, 5u}) {
      auto [forward, backward] = Walk(*cursor, page);
      EXPECT_EQ(forward, expected) << index << " page " << page;
      EXPECT_EQ(backward, expected) << index << " page " << page;
    }
    std::vector<std::string> sql = cursor->PreparedSql();
    return std::any_of(sql.begin(), sql.end(), [](const std::string& s) {
      return s.find("rowid > ?") != std::string::npos || s.find("rowid < ?") != std::string::npos;
    });
  };
  EXPECT_FALSE(walkMatches("indK", "K COLLATE NOCASE, rowid")) << "no read of a second record with the same key";
  EXPECT_FALSE(walkMatches("indKL", "L, K, rowid"));
  file.Exec("INSERT INTO Uniq VALUES (NULL, 'x', 6), ('f', NULL, 7), (NULL, 'x', 8), (NULL, NULL, 9), ('g', NULL, 10),"
            " (NULL, NULL, 11)");
  EXPECT_TRUE(walkMatches("indK", "K COLLATE NOCASE, rowid")) << "blanks repeat: the same-key tier is kept";
  EXPECT_TRUE(walkMatches("indKL", "L, K, rowid"));
}

TEST_F(CursorWalk, EqualityRangesHoldOnlyTheirRecords) {
  struct Case {
    const char* index;
    std::optional<std::string> name;
    const char* where;
    const char* orderBy;
  } cases[] = {
      {"indC_Name", "abc", "WHERE C_Name = ?1 COLLATE NOCASE", "C_Name COLLATE NOCASE, rowid"},
      {"indC_Name", "ZED", "WHERE C_Name = ?1 COLLATE NOCASE", "C_Name COLLATE NOCASE, rowid"},
      {"indC_Name", "m\xc3\xbcller", "WHERE C_Name = ?1 COLLATE NOCASE", "C_Name COLLATE NOCASE, rowid"},
      {"indC_Name", std::nullopt, "WHERE C_Name IS NULL", "C_Name COLLATE NOCASE, rowid"},
      {"indC_Name", "", "WHERE C_Name = ''", "C_Name COLLATE NOCASE, rowid"},
      {"indC_Name", "nobody", "WHERE C_Name = ?1 COLLATE NOCASE", "C_Name COLLATE NOCASE, rowid"},
      {"indNameDesc", "abc", "WHERE C_Name = ?1", "C_Name DESC, rowid"},
      {"indCompound", "ABC", "WHERE C_Name = ?1 COLLATE NOCASE", "C_Name COLLATE NOCASE, N DESC, C_Info, rowid"},
      {"indCompound", std::nullopt, "WHERE C_Name IS NULL", "C_Name COLLATE NOCASE, N DESC, C_Info, rowid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " " + c.name.value_or("(blank)"));
    auto cursor = table_->OpenCursor(c.index);
    cursor->SetRange(Range{{c.name}, {c.name}});
    std::vector<std::optional<std::string>> params;
    if (std::string(c.where).find("?1") != std::string::npos) params.push_back(c.name);
    auto expected = Expected(file_, c.where, c.orderBy, params);
    for (std::size_t page : {1u, 3u, 50u}) {
      auto [forward, backward] = Walk(*cursor, page);
      EXPECT_EQ(forward, expected) << "page " << page;
      EXPECT_EQ(backward, expected) << "page " << page;
    }
    for (const auto& r : cursor->First(200)) EXPECT_TRUE(cursor->InRange(r));
  }
}

TEST_F(CursorWalk, CompoundRangesOnOneAndTwoFields) {
  auto cursor = table_->OpenCursor("indCompound");
  const std::string orderBy = "C_Name COLLATE NOCASE, N DESC, C_Info, rowid";
  struct Case {
    Range range;
    const char* where;  // the same records in SQL
    std::vector<std::optional<std::string>> params;
  } cases[] = {
      {{{"abc", "9"}, {"ABC", "9"}}, "WHERE C_Name = ?1 COLLATE NOCASE AND N = 9", {"abc"}},
      {{{"b", std::nullopt}, {"b", std::nullopt}}, "WHERE C_Name = 'b' COLLATE NOCASE AND N IS NULL", {}},
      // N is descending: the range starts at its larger value. Blanks come last in N.
      {{{"abc", "9"}, {"abc", "1"}}, "WHERE C_Name = 'abc' COLLATE NOCASE AND N BETWEEN 1 AND 9", {}},
      {{{"abc", "1"}, {"abd", std::nullopt}},
       "WHERE (C_Name = 'abc' COLLATE NOCASE AND (N <= 1 OR N IS NULL)) OR C_Name = 'abd' COLLATE NOCASE", {}},
      {{{"a"}, {"b"}}, "WHERE C_Name >= 'a' COLLATE NOCASE AND C_Name <= 'b' COLLATE NOCASE", {}},
      {{{std::nullopt}, {"abc"}}, "WHERE C_Name IS NULL OR C_Name <= 'abc' COLLATE NOCASE", {}},
      {{{"zz"}, {"zzz"}}, "WHERE 0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    cursor->SetRange(c.range);
    auto expected = Expected(file_, c.where, orderBy, c.params);
    for (std::size_t page : {1u, 4u, 200u}) {
      auto [forward, backward] = Walk(*cursor, page);
      EXPECT_EQ(forward, expected) << "page " << page;
      EXPECT_EQ(backward, expected) << "page " << page;
    }
  }
}

TEST_F(CursorWalk, SeekFindsTheFirstAtOrAfterTheKey) {
  auto cursor = table_->OpenCursor("indC_Name");
  struct Case {
    Values key;
    const char* where;
  } cases[] = {
      {{"ABC"}, "WHERE C_Name >= 'abc' COLLATE NOCASE"},
      {{"abcd"}, "WHERE C_Name > 'abc' COLLATE NOCASE"},
      {{std::nullopt}, ""},
      {{""}, "WHERE C_Name IS NOT NULL"},
      {{"zzz"}, "WHERE 0"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    auto expected = Expected(file_, c.where, "C_Name COLLATE NOCASE, rowid");
    expected.resize(std::min<std::size_t>(expected.size(), 5));
    EXPECT_EQ(Rowids(cursor->Seek(c.key, 5)), expected) << c.where;
  }
  // Within a range a seek stays inside it.
  cursor->SetRange(Range{{"b"}, {"b"}});
  EXPECT_EQ(Rowids(cursor->Seek({"a"}, 100)), Expected(file_, "WHERE C_Name = 'b' COLLATE NOCASE", "rowid"));
  EXPECT_TRUE(cursor->Seek({"c"}, 100).empty());
}

TEST_F(CursorWalk, RangeAndSeekRefuseMoreValuesThanTheIndexHas) {
  auto cursor = table_->OpenCursor("indC_Name");
  EXPECT_EQ(StatusOf([&] { cursor->SetRange(Range{{"a", "b"}, {"a", "b"}}); }), Status::InvalidRange);
  EXPECT_EQ(StatusOf([&] { cursor->SetRange(Range{{"a"}, {}}); }), Status::InvalidRange);
  EXPECT_EQ(StatusOf([&] { cursor->Seek({"a", "b"}, 1); }), Status::InvalidRange);
  EXPECT_EQ(StatusOf([&] { table_->OpenCursor("indExpr"); }), Status::IndexNotUsable);
  EXPECT_EQ(StatusOf([&] { table_->OpenCursor("indPartial"); }), Status::IndexNotUsable);
  try {
    table_->OpenCursor("noSuchIndex");
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.status(), Status::IndexNotFound);
    EXPECT_EQ(e.context(), (std::vector<std::string>{"Table: Child.db", "Index: noSuchIndex"}));
  }
}

// Skips and counts step over records in every order and from every kind of position
// (blanks, duplicates, either end of an equality range), and agree with a plain walk.
TEST_F(CursorWalk, SkipsAndCountsAgreeWithTheWalkInEveryOrder) {
  for (const auto& order : kOrders) {
    for (bool ranged : {false, true}) {
      SCOPED_TRACE(std::string(order.index) + (ranged ? " ranged" : ""));
      auto cursor = table_->OpenCursor(order.index);
      const std::string name = order.index;
      if (ranged && name != "indC_Name" && name != "indNameDesc" && name != "indCompound") continue;
      if (ranged) cursor->SetRange(Range{{"abc"}, {"abc"}});
      ASSERT_TRUE(cursor->RangeInSql());
      const std::vector<Record> all = cursor->First(500);
      const std::size_t n = all.size();
      ASSERT_GT(n, 5u);
      EXPECT_EQ(cursor->CountAfter(nullptr, 1000), n);
      EXPECT_EQ(cursor->CountAfter(nullptr, 3), 3u) << "counts no further than the limit";
      EXPECT_FALSE(cursor->Skip(nullptr, n)) << "past the end";
      for (std::size_t at = 0; at < n; at += 3) {
        ASSERT_EQ(NumberOf(*cursor->Skip(nullptr, at)), NumberOf(all[at])) << at;
        for (std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{17}}) {
          std::optional<Record> skipped = cursor->Skip(&all[at], m);
          if (at + m < n) {
            ASSERT_TRUE(skipped) << at << "+" << m;
            EXPECT_EQ(NumberOf(*skipped), NumberOf(all[at + m])) << at << "+" << m;
          } else {
            EXPECT_FALSE(skipped) << at << "+" << m;
          }
        }
        EXPECT_EQ(cursor->CountAfter(&all[at], 1000), n - 1 - at) << at;
        EXPECT_EQ(cursor->CountBefore(all[at], 1000), at) << at;
        EXPECT_EQ(cursor->CountBefore(all[at], 4), std::min<std::size_t>(at, 4)) << at;
      }
    }
  }
}

TEST_F(CursorWalk, EveryStatementIsAnIndexSeekWithoutASort) {
  std::vector<std::pair<std::string, std::string>> plans;  // sql, plan
  auto check = [&](Cursor& cursor) {
    for (const auto& sql : cursor.PreparedSql()) {
      std::string plan;
      for (const auto& row : file_.Rows("EXPLAIN QUERY PLAN " + sql)) plan += *row[3] + "; ";
      plans.emplace_back(sql, plan);
    }
  };
  for (const auto& order : kOrders) {
    auto cursor = table_->OpenCursor(order.index);
    Walk(*cursor, 5);
    cursor->Seek({"abc"}, 3);
    cursor->Seek({std::nullopt}, 3);
    auto records = cursor->First(200);
    for (const auto& r : records) {  // from every kind of position, blanks included
      cursor->After(r, 2);
      cursor->Before(r, 2);
    }
    cursor->Skip(&records[records.size() / 2], 7);
    cursor->Skip(nullptr, 70);
    cursor->CountAfter(&records[3], 50);
    cursor->CountBefore(records[60], 50);
    cursor->SetRange(Range{{"abc"}, {"abc"}});
    Walk(*cursor, 5);
    cursor->Skip(nullptr, 2);
    cursor->CountAfter(nullptr, 50);
    if (std::string(order.index) == "indCompound") {
      cursor->SetRange(Range{{"abc", "9"}, {"abd", std::nullopt}});
      Walk(*cursor, 5);
      cursor->SetRange(Range{{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}});
      Walk(*cursor, 5);
    }
    check(*cursor);
  }
  ASSERT_GT(plans.size(), 30u);
  for (auto& [sql, plan] : plans) {
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
    // A count reads its own subquery's rows (SQLite's co-routine), no table's.
    for (std::size_t at; (at = plan.find("SCAN (subquery-")) != std::string::npos;) plan.erase(at, plan.find(';', at) - at);
    bool filtered = sql.find(" WHERE ") != std::string::npos;
    if (filtered) {
      // A seek to the first record, never a walk over part of the table (a SCAN beside the SEARCH).
      EXPECT_NE(plan.find("SEARCH"), std::string::npos) << sql << "\n" << plan;
      EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << "\n" << plan;
    }
    else  // the first or last page of a whole order: reading along the index (or the rowid) is the seek
      EXPECT_TRUE(plan.find("USING INDEX") != std::string::npos || sql.find("ORDER BY rowid") != std::string::npos)
          << sql << "\n" << plan;
  }
}

}  // namespace
}  // namespace engine
