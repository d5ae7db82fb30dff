// A random sequence of moves, seeks, re-finds, inserts, updates and deletes through a
// cursor over the case-blind name index (with and without a range on one name), on
// each driver, checked after every step: the records against an in-memory model, each
// page against the database's own answer written the slow, obvious way (SQLite sorts
// blanks first, the server last).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/Cursor.h"
#include "engine/Table.h"
#include "engine/tests/support/TestDatabase.h"
#include "engine/tests/support/RowIds.h"

namespace engine {
namespace {

using engine::testing::NumberOf;
using engine::testing::RecordNumbered;

using testing::Driver;
using testing::ScratchFolder;
using testing::TestDatabase;

// Three spellings of one name under NOCASE, a null beside an empty string, and near neighbours.
// With only ten names, many records share a key, so the rowid tie-break gets exercised too.
const Value kNames[] = {"abc", "ABC", "Abc", "abd", std::nullopt, "", "b", "B", "zz", "a"};

// The parameter is the driver and whether the cursor is limited to a range. Steps change the table
// through table_ and mirror the change in model_, while the Reference functions build the expected
// page in plain SQL.
class CursorModel : public ::testing::TestWithParam<std::tuple<Driver, bool>> {
 protected:
  bool ranged() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    db_ = TestDatabase::Make(std::get<0>(GetParam()), scratch_);
    // Skipping in SetUp keeps the test body from running, so the null db_ is not used.
    if (!db_) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    db_->WriteAlias();
    db_->CreateTable("Child", "\"C_Name\" VARCHAR(30), \"C_Info\" VARCHAR(80)");
    db_->Exec("Child.db", "CREATE INDEX \"indC_Name\" ON \"Child\"(\"C_Name\" COLLATE NOCASE)");
    table_ = db_->Open("Child.db");
    cursor_ = table_->OpenCursor("indC_Name");
    // Both bounds are equal under NOCASE, so the range holds abc, ABC and Abc, but neither abd nor
    // the blanks.
    if (ranged()) cursor_->SetRange(Range{{"abc"}, {"ABC"}});
  }

  // The reference: `where` over the whole table, plus the range, in index order.
  std::vector<std::int64_t> Reference(std::string where, std::vector<Value> params, bool backward, std::size_t n) {
    // The parentheses matter: several callers pass conditions joined by OR, and AND binds tighter.
    if (ranged()) where = "(" + where + ") AND \"C_Name\" = 'abc' COLLATE NOCASE";
    const char* blanks = !db_->server() ? "" : backward ? " NULLS FIRST" : " NULLS LAST";
    // Going backward turns name, blanks and rowid around together, so the order is the exact
    // mirror of the forward one, also among equal names.
    std::string order = std::string("\"C_Name\" COLLATE NOCASE") + (backward ? " DESC" : "") + blanks +
                        (backward ? ", rowid DESC" : ", rowid");
    std::vector<std::int64_t> ids;
    for (const auto& row : db_->Rows("Child.db", "SELECT rowid FROM \"Child\" WHERE " + where + " ORDER BY " + order +
                                                     " LIMIT " + std::to_string(n),
                                     params))
      ids.push_back(std::stoll(*row[0]));
    // LIMIT has to count from the far end, but pages are expected in index order. With rows 1 to 5
    // and n = 2 the query gives 5, 4 and this returns 4, 5.
    if (backward) std::reverse(ids.begin(), ids.end());
    return ids;
  }
  // Blanks come first on SQLite and last on the server.
  std::vector<std::int64_t> ReferenceAfter(const Record& r, bool backward, std::size_t n) {
    const std::string id = std::to_string(NumberOf(r));
    const Value& v = r.values[0];
    // A row comparison with a null name yields null, so blanks drop out of both conditions and are
    // added by OR where they belong. From (abc, 7) this takes any spelling of abc with a rowid
    // above 7, then the greater names.
    const std::string after = "(\"C_Name\" COLLATE NOCASE, rowid) > ($1, " + id + ")";
    const std::string before = "(\"C_Name\" COLLATE NOCASE, rowid) < ($1, " + id + ")";
    const std::string blank = "\"C_Name\" IS NULL", value = "\"C_Name\" IS NOT NULL";
    const bool first = !db_->server();
    if (!backward) {
      // After a blank come the blanks with a higher rowid and, where blanks sort first, every
      // named record as well.
      if (!v) return Reference("(" + blank + " AND rowid > " + id + ")" + (first ? " OR " + value : ""), {}, false, n);
      return Reference(after + (first ? "" : " OR " + blank), {v}, false, n);
    }
    // Where blanks sort last, all named records precede a blank. The rowid test then only adds the
    // earlier blanks.
    if (!v) return Reference(first ? blank + " AND rowid < " + id : value + " OR rowid < " + id, {}, true, n);
    return Reference(before + (first ? " OR " + blank : ""), {v}, true, n);
  }
  std::vector<std::int64_t> ReferenceSeek(const Value& key, std::size_t n) {
    // Where blanks sort first, a seek to a blank starts at the very beginning, so every record
    // qualifies; on the server only the blanks remain.
    if (!key) return Reference(db_->server() ? "\"C_Name\" IS NULL" : "1 = 1", {}, false, n);
    return Reference("\"C_Name\" >= $1 COLLATE NOCASE" + std::string(db_->server() ? " OR \"C_Name\" IS NULL" : ""),
                     {key}, false, n);
  }

  static std::vector<std::int64_t> Ids(const std::vector<Record>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& r : records) ids.push_back(NumberOf(r));
    return ids;
  }

  // Members are destroyed in reverse order: cursor, table, database, and the folder last.
  ScratchFolder scratch_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Table> table_;
  std::unique_ptr<Cursor> cursor_;
  // Record number to the values that Insert or Update returned.
  std::map<std::int64_t, Values> model_;
};

TEST_P(CursorModel, RandomStepsAgreeWithTheModelAndWithTheDatabase) {
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(20261218);
  // n must not be zero, so the steps below check for an empty container first.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto name = [&] { return kNames[pick(std::size(kNames))]; };
  std::vector<Record> window;
  // A record updated since keeps its old name here, and both cursor and reference start from that
  // old position.
  std::vector<Record> seen;  // records once shown, some since deleted: positions to move from
  for (int step = 0; step < 1500; ++step) {
    std::size_t n = 1 + pick(6);
    std::vector<std::int64_t> expected;
    std::string what;
    // Inserts own two of the ten cases and deletes one, so the table grows: 1500 steps give about
    // 300 inserts and 150 deletes.
    switch (pick(10)) {
      case 0:
        what = "First";
        window = cursor_->First(n);
        expected = Reference("1 = 1", {}, false, n);
        break;
      case 1:
        what = "Last";
        window = cursor_->Last(n);
        expected = Reference("1 = 1", {}, true, n);
        break;
      case 2:
      case 3: {
        // A continue also bypasses the page checks after the switch, where window would still hold
        // an earlier step's page.
        if (seen.empty()) continue;
        const Record from = seen[pick(seen.size())];
        bool backward = pick(2) == 1;
        what = std::string(backward ? "Before " : "After ") + std::to_string(NumberOf(from));
        window = backward ? cursor_->Before(from, n) : cursor_->After(from, n);
        expected = ReferenceAfter(from, backward, n);
        break;
      }
      case 4: {
        Value key = name();
        what = "Seek " + key.value_or("(blank)");
        window = cursor_->Seek({key}, n);
        expected = ReferenceSeek(key, n);
        break;
      }
      case 5: {
        if (model_.empty()) continue;
        auto it = std::next(model_.begin(), static_cast<long>(pick(model_.size())));
        auto found = cursor_->Refind(RecordNumbered(it->first, it->second));
        // Worked out from the model alone. The null test comes first because a blank name must not
        // be dereferenced, and a blank is outside the range.
        bool inRange = !ranged() || (it->second[0] && (*it->second[0] == "abc" || *it->second[0] == "ABC" ||
                                                         *it->second[0] == "Abc"));
        ASSERT_EQ(found.has_value(), inRange) << "Refind " << it->first;
        if (found) {
          EXPECT_EQ(found->values, it->second);
        }
        continue;
      }
      case 6:
      case 7: {
        Record stored = table_->Insert({name(), "info " + std::to_string(step)});
        model_[NumberOf(stored)] = stored.values;
        continue;
      }
      case 8: {
        if (model_.empty()) continue;
        auto it = std::next(model_.begin(), static_cast<long>(pick(model_.size())));
        table_->Delete(RecordNumbered(it->first, it->second));
        // Erased only after Delete, which still reads the number and values through the iterator.
        model_.erase(it);
        continue;
      }
      case 9: {
        if (model_.empty()) continue;
        auto it = std::next(model_.begin(), static_cast<long>(pick(model_.size())));
        // Only the name changes, which can move the record within the index and into or out of the
        // range. It stays in the model under its old number.
        Record stored = table_->Update(RecordNumbered(it->first, it->second), {name(), it->second[1]});
        it->second = stored.values;
        continue;
      }
    }
    // Compares order and length as well as membership; only the steps that read a page get here.
    ASSERT_EQ(Ids(window), expected) << "step " << step << ": " << what;
    for (const auto& r : window) {
      // The right number with outdated values would pass the check above. A number the model lacks
      // makes at() throw, which fails the test.
      ASSERT_EQ(model_.at(NumberOf(r)), r.values) << "step " << step;
      ASSERT_TRUE(cursor_->InRange(r));
      seen.push_back(r);
    }
  }
  std::map<std::int64_t, Values> stored;
  // Reads the whole table without the cursor, so records outside the range are compared too.
  for (const auto& row : db_->Rows("Child.db", "SELECT rowid, \"C_Name\", \"C_Info\" FROM \"Child\""))
    stored[std::stoll(*row[0])] = {row[1], row[2]};
  EXPECT_EQ(stored, model_);
  // Guards against a run that passes because the table stayed nearly empty.
  EXPECT_GT(model_.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(BothDriversWithAndWithoutRange, CursorModel,
                         ::testing::Combine(testing::BothDrivers(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Driver, bool>>& p) {
                           // The suffix tells apart the two instances of each driver, as test
                           // names must be unique.
                           return testing::DriverName({std::get<0>(p.param), 0}) +
                                  (std::get<1>(p.param) ? "Ranged" : "Whole");
                         });

}  // namespace
}  // namespace engine
