// Names and values that would break SQL built by pasting text: every table, field and
// index name goes through the quoting helper, every value is a bound parameter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/Record.h"
#include "engine/EngineError.h"
#include "engine/IndexSelection.h"
#include "engine/Sql.h"
#include "engine/Table.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine {
namespace {

using testing::ScratchFolder;
using testing::SqlFile;

TEST(HostileNames, QuoteIdentifierDoublesEmbeddedQuotes) {
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {{"Main", "\"Main\""}, {"", "\"\""}, {"a\"b", "\"a\"\"b\""}, {"\"\"", "\"\"\"\"\"\""},
               {"x'; DROP TABLE t; --", "\"x'; DROP TABLE t; --\""}};
  for (const auto& c : cases) EXPECT_EQ(QuoteIdentifier(c.name), c.quoted) << c.name;
}

TEST(HostileNames, TablesFieldsIndexesAndValuesRoundTrip) {
  ScratchFolder scratch;
  const std::string stem = "it's \"odd\"; DROP TABLE x; --";
  const std::string fieldA = "a\"b", fieldB = "c'd; DROP TABLE x", index = "i\"x'";
  SqlFile(scratch / (stem + ".db"))
      .Exec("CREATE TABLE x(keep); CREATE TABLE " + QuoteIdentifier(stem) + "(" + QuoteIdentifier(fieldA) +
            " TEXT, " + QuoteIdentifier(fieldB) + " TEXT);" + "CREATE INDEX " + QuoteIdentifier(index) + " ON " +
            QuoteIdentifier(stem) + "(" + QuoteIdentifier(fieldA) + " COLLATE NOCASE, " + QuoteIdentifier(fieldB) +
            ");");
  auto table = Database::OpenFolder(scratch.path()).OpenTable(stem + ".db");
  ASSERT_EQ(table->info().fields.size(), 2u);
  EXPECT_EQ(table->info().fields[0].name, fieldA);
  EXPECT_EQ(table->info().indexes.at(0).FieldList(), fieldA + ";" + fieldB);

  const Values hostile[] = {
      {"'; DROP TABLE x; --", "\""},
      {"'; drop table x; --", "'"},
      {std::string("nul\0inside", 10), "?1"},
      {"%s %d", std::nullopt},
  };
  std::vector<Record> stored;
  for (const auto& values : hostile) {
    stored.push_back(table->Insert(values));
    EXPECT_EQ(stored.back().values, values);
  }
  auto cursor = table->OpenCursor(index);
  cursor->SetRange(Range{{"'; DROP TABLE X; --"}, {"'; DROP TABLE X; --"}});
  auto inRange = cursor->First(10);
  ASSERT_EQ(inRange.size(), 2u);
  EXPECT_EQ(cursor->After(inRange[0], 10), std::vector<Record>{inRange[1]});
  cursor->SetRange(std::nullopt);
  EXPECT_EQ(cursor->Seek({std::string("nul\0inside", 10)}, 1).at(0), stored[2]);

  Record updated = table->Update(stored[0], {"\"; DELETE FROM x; --", "''"});
  EXPECT_EQ(table->Reread(updated), updated);
  table->Delete(stored[1]);

  SqlFile file(scratch / (stem + ".db"));
  EXPECT_EQ(file.Rows("SELECT count(*) FROM x")[0][0], "0") << "table x is still there";
  EXPECT_EQ(file.Rows("SELECT count(*) FROM " + QuoteIdentifier(stem))[0][0], "3");
}

// A file whose index names a collation of some other program's: the name would go into
// the cursor's SQL, so the cursor is refused and the file left as it was.
TEST(HostileNames, AnIndexWithAForeignCollationIsRefused) {
  ScratchFolder scratch;
  const std::string collation = "x ASC, rowid) --";
  {
    SqlFile file(scratch / "t.db");
    auto compare = [](void*, int n1, const void* a, int n2, const void* b) {
      const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
      return c != 0 ? c : n1 - n2;
    };
    ASSERT_EQ(sqlite3_create_collation(file.handle(), collation.c_str(), SQLITE_UTF8, nullptr, compare), SQLITE_OK);
    file.Exec("CREATE TABLE t(a TEXT); INSERT INTO t VALUES ('x');"
              "CREATE INDEX odd ON t(a COLLATE " + QuoteIdentifier(collation) + ");"
              "CREATE INDEX plain ON t(a);");
  }
  auto table = Database::OpenFolder(scratch.path()).OpenTable("t.db");
  try {
    table->OpenCursor("odd");
    FAIL() << "a cursor over an unknown collation was opened";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.status(), Status::IndexNotUsable);
    EXPECT_EQ(e.context().back(), "Collation: X ASC, ROWID) --");  // names are read upper-cased
  }
  EXPECT_EQ(table->OpenCursor()->First(5).size(), 1u);  // the default order still works
  // Ordering by the field passes over the index a cursor refuses to the one it walks.
  const IndexInfo* chosen = SelectIndexForFields(table->info().indexes, "a");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->name, "plain");
  EXPECT_EQ(table->OpenCursor(chosen->name)->First(5).size(), 1u);
}

}  // namespace
}  // namespace engine
