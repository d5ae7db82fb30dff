// The index rule on hand-made structures: which index a field list selects.
#include <gtest/gtest.h>

#include "tools/IndexRule.h"

namespace {

// The cases fill this by position, so a shape needs only the members up to the last one that
// differs from its default. {"d", {"C_Name"}, true} is a descending index, while an expression
// index has to spell out the false before its true: {"x", {""}, false, true}.
struct IndexShape {
  std::string name;
  std::vector<std::string> fields;
  bool descending = false;
  bool expression = false;
};

// The per-field flags get one entry for each field, so they stay parallel to the field list. A
// shape has a single descending flag, which goes to the index as a whole and to every one of its
// fields; mixed directions cannot be expressed here.
engine::TableInfo Table(const std::vector<IndexShape>& shapes) {
  engine::TableInfo table;
  for (const IndexShape& s : shapes) {
    engine::IndexInfo index;
    index.name = s.name;
    index.fields = s.fields;
    index.nocase.assign(s.fields.size(), false);
    index.descendingField.assign(s.fields.size(), s.descending);
    index.descending = s.descending;
    index.expression = s.expression;
    table.indexes.push_back(index);
  }
  return table;
}

TEST(IndexRuleTest, SelectsTheFirstFittingIndex) {
  struct Case {
    const char* label;
    std::vector<IndexShape> indexes;
    const char* fields;
    const char* chosen;  // nullptr: none
  };
  // Position in the list matters: where two indexes fit equally well the earlier one is expected,
  // yet an exact fit beats a prefix fit wherever it stands. For "A;B", index a (A, B, C) fits as a
  // prefix, but b (a, b) has just those two fields, letter case aside, and is chosen.
  const std::vector<Case> cases = {
      {"exact", {{"a", {"C_Name"}}}, "C_Name", "a"},
      {"first of two exact", {{"a", {"C_Name"}}, {"b", {"C_Name"}}}, "C_Name", "a"},
      {"exact wins over an earlier compound", {{"c", {"C_Name", "C_Info"}}, {"e", {"C_Name"}}}, "C_Name", "e"},
      {"first of two compounds", {{"c1", {"C_Name", "X"}}, {"c2", {"C_Name", "Y"}}}, "C_Name", "c1"},
      {"letter case ignored", {{"a", {"c_name"}}}, "C_Name", "a"},
      {"letter case ignored in a compound", {{"c", {"C_NAME", "X"}}}, "C_Name", "c"},
      {"descending skipped", {{"d", {"C_Name"}, true}, {"c", {"C_Name", "X"}}}, "C_Name", "c"},
      {"expression skipped", {{"x", {""}, false, true}, {"a", {"C_Name"}}}, "C_Name", "a"},
      {"descending only", {{"d", {"C_Name"}, true}}, "C_Name", nullptr},
      {"a longer field name is not a prefix", {{"a", {"C_NameX"}}, {"b", {"C_NameX", "Y"}}}, "C_Name", nullptr},
      {"trailing field only", {{"a", {"X", "C_Name"}}}, "C_Name", nullptr},
      {"no indexes", {}, "C_Name", nullptr},
      {"compound list exact", {{"a", {"A", "B", "C"}}, {"b", {"a", "b"}}}, "A;B", "b"},
      {"compound list as prefix", {{"a", {"A", "B", "C"}}}, "A;B", "a"},
  };
  for (const Case& c : cases) {
    engine::TableInfo table = Table(c.indexes);
    const engine::IndexInfo* chosen = admin::IndexForFields(table, c.fields);
    if (c.chosen) {
      // An assertion rather than an expectation, because the next line reads through the pointer.
      // Its failure ends the whole test, so later cases do not run.
      ASSERT_NE(chosen, nullptr) << c.label;
      EXPECT_EQ(chosen->name, c.chosen) << c.label;
    } else {
      // The streamed text is evaluated just when the expectation fails, that is when the pointer
      // is not null, so reading the name here is sound.
      EXPECT_EQ(chosen, nullptr) << c.label << ": chose " << chosen->name;
    }
  }
}

}  // namespace
