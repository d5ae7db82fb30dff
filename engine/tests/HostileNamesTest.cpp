// Names and values that would break SQL built by pasting text: every table, field and
// index name goes through the quoting helper, every value is a bound parameter.
#include <gtest/gtest.h>

#include "engine/Cursor.h"
#include "engine/Database.h"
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
  EXPECT_EQ(table->Read(updated.rowid), updated);
  table->Delete(stored[1]);

  SqlFile file(scratch / (stem + ".db"));
  EXPECT_EQ(file.Rows("SELECT count(*) FROM x")[0][0], "0") << "table x is still there";
  EXPECT_EQ(file.Rows("SELECT count(*) FROM " + QuoteIdentifier(stem))[0][0], "3");
}

}  // namespace
}  // namespace engine
