// Which index a field list selects: a table of index sets and lists.
#include <gtest/gtest.h>

#include "engine/IndexSelection.h"

namespace engine {
namespace {

// Builds an index description without a database. The direction and collation given apply to every
// field, so an index that mixes them can't be made with this helper.
engine::IndexInfo Index(std::string name, std::vector<std::string> fields, bool descending = false,
                        bool expression = false, bool partial = false, const std::string& collation = "BINARY") {
  engine::IndexInfo index;
  index.name = std::move(name);
  index.fields = std::move(fields);
  // The per-field vectors are sized from index.fields, because the parameter has already been
  // moved from. They must stay parallel to it: fields {"A", "B"} with "NOCASE" give nocase {true,
  // true} and two "NOCASE" collations.
  index.nocase.assign(index.fields.size(), collation == "NOCASE");
  index.collations.assign(index.fields.size(), collation);
  index.descendingField.assign(index.fields.size(), descending);
  index.descending = descending;
  index.expression = expression;
  // A partial index holds only the rows that meet its condition, so walking it as an order for the
  // whole table would leave rows out.
  index.partial = partial;
  return index;
}

TEST(IndexSelectionTest, TableOfCases) {
  struct Case {
    const char* what;
    // Order matters here: when two indexes fit equally well, the earlier one is expected.
    std::vector<engine::IndexInfo> indexes;
    std::string fields;
    std::string expected;  // "" when no index fits
  };
  // An index whose fields are exactly the list wins, even over an earlier compound; otherwise the
  // first compound that starts with the listed fields is taken. "a;b" thus selects (A, B, C),
  // while "C_Name" does not select (C_Info, C_Name). Empty parts drop out before matching, so
  // "C_Name;" is one name and can still select (C_Name, C_Info). Case is ignored for ASCII letters
  // only, which is why the last case finds nothing.
  const Case cases[] = {
      {"exact", {Index("indC_Name", {"C_Name"})}, "C_Name", "indC_Name"},
      {"exact, other case", {Index("indC_Name", {"C_Name"})}, "c_NAME", "indC_Name"},
      {"blanks around the names", {Index("both", {"A", "B"})}, " a ; b ", "both"},
      {"first of two that fit", {Index("one", {"C_Name"}), Index("two", {"C_Name"})}, "C_Name", "one"},
      {"exact wins over an earlier compound",
       {Index("compound", {"C_Name", "C_Info"}), Index("single", {"C_Name"})}, "C_Name", "single"},
      {"compound led by the field", {Index("other", {"C_Info"}), Index("compound", {"C_Name", "C_Info"})},
       "C_Name", "compound"},
      {"compound led by two fields", {Index("compound", {"A", "B", "C"})}, "a;b", "compound"},
      {"compound not led by the field", {Index("compound", {"C_Info", "C_Name"})}, "C_Name", ""},
      {"a longer name is no prefix", {Index("longer", {"C_NameX"})}, "C_Name", ""},
      {"list longer than the index", {Index("indC_Name", {"C_Name"})}, "C_Name;C_Info", ""},
      {"descending skipped", {Index("down", {"C_Name"}, true), Index("up", {"C_Name"})}, "C_Name", "up"},
      {"descending compound skipped", {Index("down", {"C_Name", "C_Info"}, true)}, "C_Name", ""},
      {"expression skipped", {Index("expr", {"C_Name"}, false, true), Index("plain", {"C_Name"})}, "C_Name",
       "plain"},
      {"only descending and expression", {Index("down", {"C_Name"}, true), Index("expr", {"C_Name"}, false, true)},
       "C_Name", ""},
      {"partial skipped", {Index("some", {"C_Name"}, false, false, true), Index("all", {"C_Name"})}, "C_Name",
       "all"},
      {"first of two compounds", {Index("c1", {"C_Name", "X"}), Index("c2", {"C_Name", "Y"})}, "C_Name", "c1"},
      {"compound, other case", {Index("compound", {"C_NAME", "X"})}, "c_name", "compound"},
      {"unknown collation skipped for a later usable one",
       {Index("odd", {"C_Name"}, false, false, false, "MYCOLL"), Index("plain", {"C_Name"})}, "C_Name", "plain"},
      {"compound with an unknown collation skipped",
       {Index("odd", {"C_Name", "X"}, false, false, false, "MYCOLL"), Index("c", {"C_Name", "Y"})}, "C_Name", "c"},
      {"only an unknown collation", {Index("odd", {"C_Name"}, false, false, false, "MYCOLL")}, "C_Name", ""},
      {"NOCASE and RTRIM are known",
       {Index("nc", {"A"}, false, false, false, "NOCASE"), Index("rt", {"B"}, false, false, false, "RTRIM")}, "b",
       "rt"},
      {"no indexes", {}, "C_Name", ""},
      {"empty list", {Index("indC_Name", {"C_Name"})}, "", ""},
      {"only separators", {Index("indC_Name", {"C_Name"})}, " ; ;", ""},
      {"trailing separator", {Index("indC_Name", {"C_Name"})}, "C_Name;", "indC_Name"},
      {"empty parts between names", {Index("both", {"A", "B"})}, ";a;;b;", "both"},
      {"trailing separator is no compound", {Index("compound", {"C_Name", "C_Info"})}, "C_Name;", "compound"},
      {"tab around a name", {Index("indC_Name", {"C_Name"})}, "\tC_Name\t", "indC_Name"},
      {"non-ASCII bytes compare as they are", {Index("up", {"\xC3\x84"})}, "\xC3\xA4", ""},
  };
  for (const Case& c : cases) {
    // The result points at an element of the vector passed in, or is null. Holding the case by
    // reference keeps that element alive for the check below.
    const engine::IndexInfo* chosen = SelectIndexForFields(c.indexes, c.fields);
    // Null is mapped to "", which can't be confused with a match because every index in the table
    // has a name. The names within a case differ, so comparing them tells which index was picked.
    EXPECT_EQ(chosen ? chosen->name : "", c.expected) << c.what;
  }
}

}  // namespace
}  // namespace engine
