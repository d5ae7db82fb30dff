// The structure a table reports: fields with type, size and whether they are
// required; indexes in creation order with their fields, directions, collations.
#include <gtest/gtest.h>

#include "engine/SqliteTable.h"
#include "engine/TableSchema.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine {
namespace {

using testing::ScratchFolder;
using testing::SqlFile;

// Builds small SQLite files, opens them through SqliteTable and compares what info() reports with
// expected lists, entry by entry and in order. The SqlFile that creates a table is a temporary, so
// its connection is closed before the table is opened. The cases cover declared types and
// defaults, the kinds of index, and how a record is addressed when a field takes the name rowid.
// The last test calls TextSize directly, the rule for reading a length out of a declared type.
TEST(TableSchema, FieldsInTableOrder) {
  ScratchFolder scratch;
  SqlFile(scratch / "Main.db")
      .Exec("CREATE TABLE Main(M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Code CHAR( 4 ) NOT NULL DEFAULT 'x',"
            " Note TEXT, Qty INTEGER NOT NULL DEFAULT NULL, Plain, Price NUMERIC(10,2))");
  auto table = SqliteTable::Open(scratch / "Main.db", "Main.db");
  const auto& f = table->info().fields;
  ASSERT_EQ(f.size(), 6u);
  struct Expect {
    const char* name;
    const char* type;
    std::size_t size;
    bool required, primaryKey;
  } expected[] = {{"M_Name", "VARCHAR(30)", 30, true, true}, {"Code", "CHAR( 4 )", 4, false, false},
                  {"Note", "TEXT", 0, false, false},         {"Qty", "INTEGER", 0, false, false},
                  {"Plain", "", 0, false, false},            {"Price", "NUMERIC(10,2)", 0, false, false}};
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(f[i].name, expected[i].name);
    EXPECT_EQ(f[i].type, expected[i].type);
    EXPECT_EQ(f[i].size, expected[i].size);
    EXPECT_EQ(f[i].required, expected[i].required);
    EXPECT_EQ(f[i].primaryKey, expected[i].primaryKey);
  }
  EXPECT_EQ(table->info().FieldIndex("m_name"), 0u);
  EXPECT_EQ(table->info().FieldIndex("Missing"), std::nullopt);
  EXPECT_FALSE(table->info().rowidIsPrimaryKey);
}

TEST(TableSchema, IndexesInCreationOrderWithTheirDetails) {
  ScratchFolder scratch;
  // The VARCHAR primary key makes SQLite create an index of its own, which comes first.
  // indRecreated is dropped and created again at the end, so it has to be listed last and not in
  // its first place.
  SqlFile(scratch / "Child.db")
      .Exec("CREATE TABLE Child(Id VARCHAR(8) PRIMARY KEY, C_Name VARCHAR(30), C_Info VARCHAR(80), N INT);"
            "CREATE INDEX indRecreated ON Child(N);"
            "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
            "CREATE INDEX indPlain ON Child(C_Info);"
            "CREATE INDEX indDesc ON Child(N DESC);"
            "CREATE INDEX indExpr ON Child(lower(C_Info));"
            "CREATE UNIQUE INDEX indPartial ON Child(N) WHERE N > 0;"
            "CREATE INDEX indCompound ON Child(C_Name COLLATE NOCASE, C_Info DESC, N COLLATE RTRIM);"
            "DROP INDEX indRecreated; CREATE INDEX indRecreated ON Child(N);");
  auto table = SqliteTable::Open(scratch / "Child.db", "Child.db");
  const auto& ix = table->info().indexes;
  // The three lists have one entry for each indexed field, even for an expression, whose field
  // list is empty. The flag descending is set as soon as one field descends: indCompound has it
  // because of C_Info alone.
  struct Expect {
    const char* name;
    const char* fieldList;
    std::vector<bool> nocase, desc;
    std::vector<std::string> collations;
    bool unique, primary, descending, expression, partial;
  } expected[] = {
      {"sqlite_autoindex_Child_1", "Id", {false}, {false}, {"BINARY"}, true, true, false, false, false},
      {"indC_Name", "C_Name", {true}, {false}, {"NOCASE"}, false, false, false, false, false},
      {"indPlain", "C_Info", {false}, {false}, {"BINARY"}, false, false, false, false, false},
      {"indDesc", "N", {false}, {true}, {"BINARY"}, false, false, true, false, false},
      {"indExpr", "", {false}, {false}, {"BINARY"}, false, false, false, true, false},
      {"indPartial", "N", {false}, {false}, {"BINARY"}, true, false, false, false, true},
      {"indCompound", "C_Name;C_Info;N", {true, false, false}, {false, true, false}, {"NOCASE", "BINARY", "RTRIM"},
       false, false, true, false, false},
      {"indRecreated", "N", {false}, {false}, {"BINARY"}, false, false, false, false, false},
  };
  ASSERT_EQ(ix.size(), std::size(expected));
  for (std::size_t i = 0; i < ix.size(); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(ix[i].name, e.name);
    EXPECT_EQ(ix[i].FieldList(), e.fieldList);
    EXPECT_EQ(ix[i].nocase, e.nocase);
    EXPECT_EQ(ix[i].descendingField, e.desc);
    EXPECT_EQ(ix[i].collations, e.collations);
    EXPECT_EQ(ix[i].unique, e.unique);
    EXPECT_EQ(ix[i].primary, e.primary);
    EXPECT_EQ(ix[i].descending, e.descending);
    EXPECT_EQ(ix[i].expression, e.expression);
    EXPECT_EQ(ix[i].partial, e.partial);
    // Only the first field decides: indCompound counts as case-insensitive although its other
    // fields are BINARY and RTRIM.
    EXPECT_EQ(ix[i].CaseInsensitive(), e.nocase[0]);
  }
  // The name is found without regard to case, and the result points into the table's own list, so
  // it is valid only as long as that list is.
  EXPECT_EQ(table->info().FindIndex("INDC_NAME"), &ix[1]);
  EXPECT_EQ(table->info().FindIndex("nothing"), nullptr);
}

TEST(TableSchema, IntegerPrimaryKeyIsTheRowidAndAFieldNamedRowidIsSteppedAround) {
  ScratchFolder scratch;
  // An INTEGER PRIMARY KEY is the rowid itself in SQLite, so no separate index is made for it and
  // the index list stays empty.
  SqlFile(scratch / "Main.db").Exec("CREATE TABLE Main(Id INTEGER PRIMARY KEY NOT NULL, M_Name TEXT)");
  // SQLite knows the rowid as rowid, oid and _rowid_, and a field of the same name hides it. With
  // the first two taken, _rowid_ is the one left.
  SqlFile(scratch / "Shadow.db").Exec("CREATE TABLE Shadow(rowid TEXT, oid TEXT); INSERT INTO Shadow VALUES('a','b')");
  auto main = SqliteTable::Open(scratch / "Main.db", "Main.db");
  EXPECT_TRUE(main->info().rowidIsPrimaryKey);
  EXPECT_TRUE(main->info().indexes.empty());
  EXPECT_FALSE(main->info().fields[0].required) << "SQLite numbers the record when Id is blank";

  auto shadow = SqliteTable::Open(scratch / "Shadow.db", "Shadow.db");
  EXPECT_EQ(shadow->info().rowidName, "_rowid_");
  // Reads by the real rowid 1. Had the field called rowid been used, its value 'a' would not match
  // and no record would be found.
  auto record = shadow->Read(1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->values, (Values{"a", "b"}));
}

TEST(TableSchema, TextSizeFromTheDeclaredType) {
  // A length counts only for character types, in any case of letters. INT(11) and DECIMAL(10,2)
  // have numbers in brackets that limit no text, and a missing or empty length gives 0 as well.
  struct Case {
    const char* type;
    std::size_t size;
  } cases[] = {{"VARCHAR(30)", 30}, {"varchar(7)", 7}, {"CHAR(1)", 1},  {"NVARCHAR(12)", 12},
               {"CHARACTER(5)", 5}, {"TEXT", 0},       {"VARCHAR", 0}, {"DECIMAL(10,2)", 0},
               {"INT(11)", 0},      {"", 0},           {"CHAR()", 0}};
  for (const auto& c : cases) EXPECT_EQ(TextSize(c.type), c.size) << c.type;
}

}  // namespace
}  // namespace engine
