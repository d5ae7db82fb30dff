// How a field list is split into its names.
#include <gtest/gtest.h>

#include "engine/Names.h"

namespace engine {
namespace {

TEST(NamesTest, SplitFieldList) {
  struct Case {
    const char* list;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"C_Name", {"C_Name"}},
      {"a ; B", {"a", "B"}},
      {"C_Name;", {"C_Name"}},
      {";;A;;B;", {"A", "B"}},
      {" \t\r\n", {}},
      {"", {}},
      {" ; ", {}},
      {"First Name;x", {"First Name", "x"}},  // blanks inside a name stay
      {"\tA\t;\nB\n", {"A", "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFieldList(c.list), c.expected) << '"' << c.list << '"';
}

}  // namespace
}  // namespace engine
