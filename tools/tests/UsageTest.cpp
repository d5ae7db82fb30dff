// The command line: help exits 0 and documents the exit codes; wrong usage exits 2
// with a message on stderr and nothing on stdout.
#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

using UsageTest = AdminTest;

TEST_F(UsageTest, HelpDocumentsCommandsAndExitCodes) {
  RunResult r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* word : {"alias", "demo", "check", "fill", "Exit codes", "2 wrong usage"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word << " in\n" << r.out;
  r = Run({"fill", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--details-per-master"), std::string::npos) << r.out;
}

TEST_F(UsageTest, WrongCommandLinesExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"alias"},
      {"alias", "set", "DB"},
      {"alias", "list", "extra"},
      {"demo"},
      {"check", "DB", "extra"},
      {"fill", "DB"},
      {"fill", "DB", "--masters", "-1"},
      {"fill", "DB", "--masters", "many"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_FALSE(r.err.empty()) << line;
    EXPECT_EQ(r.out, "") << line;
  }
}

}  // namespace
}  // namespace admin_test
