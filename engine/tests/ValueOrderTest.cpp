// The C++ order of values (used by Compare and InRange) is SQLite's own: sorting the
// same values both ways gives the same sequence for every affinity and collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/Sql.h"
#include "engine/ValueOrder.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/SqlFile.h"

namespace engine {
namespace {

using testing::ScratchFolder;
using testing::SqlFile;

TEST(ValueOrder, SortsAsSqliteDoesForEveryAffinityAndCollation) {
  const Values values = {"10", "9", "-3", " 5", "5 ", "1e3", "2.5", "abc", "ABC", "Abd", "abc  ", "abc ", "",
                         std::nullopt, "inf", "0x10", "m\xc3\xbcller", "M\xc3\x9cLLER", "z", "Z", "-", "1.0", "1",
                         "+7", ".5", "5.",
                         // whole numbers beyond 2^53, where a double no longer tells them apart
                         "9007199254740993", "9007199254740992", "9007199254740993.0", "9007199254740992.5",
                         "9.007199254740993e15", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                         "-9223372036854775809", "18446744073709551616", "1e400", "-1e400", "+-5"};
  ScratchFolder scratch;
  SqlFile file(scratch / "v.db");
  struct Column {
    const char* type;
    Affinity affinity;
  } columns[] = {{"VARCHAR(20)", Affinity::Text}, {"INTEGER", Affinity::Numeric}, {"REAL", Affinity::Real},
                 {"DOUBLE PRECISION", Affinity::Real}, {"NUMERIC", Affinity::Numeric}, {"", Affinity::Blob}};
  for (const auto& column : columns) {
    EXPECT_EQ(AffinityOf(column.type), column.affinity) << column.type;
    file.Exec(std::string("DROP TABLE IF EXISTS v; CREATE TABLE v(x ") + column.type + ")");
    for (const auto& v : values) file.Rows("INSERT INTO v VALUES(?1)", {v});
    for (std::string collation : {"BINARY", "NOCASE", "RTRIM"}) {
      SCOPED_TRACE(std::string(column.type) + " " + collation);
      // SQLite's order of the stored values, by insertion number on ties.
      std::vector<std::size_t> expected;
      for (const auto& row : file.Rows("SELECT rowid FROM v ORDER BY x COLLATE " + collation + ", rowid"))
        expected.push_back(std::stoul(*row[0]) - 1);
      std::vector<std::size_t> order(values.size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareValues(values[a], values[b], collation, column.affinity) < 0;
      });
      EXPECT_EQ(order, expected);
    }
  }
}

}  // namespace
}  // namespace engine
