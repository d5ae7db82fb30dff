// A text longer than its field is cut at the last grapheme-cluster boundary that fits in
// the field's size (counted in code points): what a reader sees as one letter is stored
// whole or not at all, so a cut text may be shorter than the size, never longer.
#include "Fixture.h"

namespace data::testing {
namespace {

struct CutCase {
  const char* what;
  std::string given;
  std::string stored;
};

std::string As(std::size_t n) { return std::string(n, 'a'); }

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

class FieldCutTest : public DataTest {};

TEST_F(FieldCutTest, TextIsCutAtTheLastClusterBoundaryThatFits) {
  Exec("Cut.db", "CREATE TABLE Cut(name VARCHAR(30))");
  auto table = MakeTable("tblCut", "Cut.db");
  table->Open();
  const std::string acute = "e\u0301";                     // e + combining acute: one letter
  const std::string flag = "\U0001F1E9\U0001F1EA";         // two regional indicators: one flag
  const std::string jamo = "\u1112\u1161\u11AB";           // conjoining jamo: one syllable
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 5 code points
  const CutCase cases[] = {
      {"accent as the 30th and 31st code point", As(29) + acute, As(29)},
      {"accent within the size", As(28) + acute, As(28) + acute},
      {"two accents on the last letter", As(28) + acute + "\u0302", As(28)},
      {"flag across the limit", As(29) + flag + "b", As(29)},
      {"flag that fits", As(28) + flag + "b", As(28) + flag},
      {"jamo syllable across the limit", As(28) + jamo, As(28)},
      {"jamo syllable that fits", As(27) + jamo + "b", As(27) + jamo},
      {"joined emoji across the limit", As(27) + family, As(27)},
      {"CR LF is one cluster", As(29) + "\r\n", As(29)},
      {"one cluster longer than the size", "x" + Repeat("\u0301", 30), ""},
      {"plain text at the limit", As(31), As(30)},
      {"characters outside the BMP", As(29) + "\U0001F600\U0001F600", As(29) + "\U0001F600"},
      {"text that fits is kept as it is", As(29) + "\u00e9", As(29) + "\u00e9"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    table->Append();
    table->FieldByName("name")->SetAsString(c.given);
    EXPECT_EQ(table->FieldByName("name")->AsString(), c.stored);
    table->Cancel();
  }
}

TEST_F(FieldCutTest, TheCutTextIsWhatIsStored) {
  Exec("Cut.db", "CREATE TABLE Cut(name VARCHAR(3), free TEXT)");
  auto table = MakeTable("tblCut", "Cut.db");
  table->Open();
  const std::string given = "ab\U0001F1E9\U0001F1EA";
  table->Append();
  table->FieldByName("name")->SetAsString(given);
  table->FieldByName("free")->SetAsString(given);
  table->Post();
  const auto rows = Rows("Cut.db", "SELECT name, free FROM Cut");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::optional<std::string>("ab"));
  EXPECT_EQ(rows[0][1], std::optional<std::string>(given)) << "TEXT has no size";
}

// The cut within a part of a text, as an editor asks for it: what was typed between what
// it kept and the caret, under what is left of the size.
TEST(FittingCut, CutsWithinThePartAtTheWholeTextsBoundaries) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t from, to, characters, cut;
  };
  const std::string acute = "e\u0301";  // 3 bytes
  const Case cases[] = {
      {"the whole part fits", "abcd", 1, 3, 2, 3},
      {"the budget ends in the part", "abcd", 1, 4, 2, 3},
      {"nothing fits", "abcd", 1, 4, 0, 1},
      {"an accent after the part keeps its letter out", "ab" + acute + "x", 0, 3, 3, 2},
      {"an accent within the budget", "ab" + acute + "x", 0, 5, 4, 5},
      {"a part starting inside a letter counts from there", acute + "bc", 1, 5, 1, 3},
      {"a mark of a newer script (Kawi)", "ab\U00011F00", 0, 6, 2, 1},
      {"a mark of a newer script (Nag Mundari)", "ab\U0001E4EC", 0, 6, 2, 1},
      {"an empty part", "abc", 2, 2, 5, 2},
      {"the part's end beyond the text", "abc", 0, 99, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FittingCut(c.text, c.from, c.to, c.characters), c.cut);
  }
}

}  // namespace
}  // namespace data::testing
