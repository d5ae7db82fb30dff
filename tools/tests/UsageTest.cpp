// The command line: help exits 0 and documents the exit codes; wrong usage exits 2
// with a message on stderr and nothing on stdout.
#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

// A wrong command line and the start of what duogrid-admin says about it.
struct Said {
  std::vector<std::string> args;
  std::string said;
};

class UsageTest : public AdminTest {
 protected:
  // Each exits with 2 and says its message first on stderr, nothing on stdout.
  void ExpectEachSaid(const std::vector<Said>& cases) {
    for (const Said& c : cases) {
      RunResult r = Run(c.args);
      EXPECT_EQ(r.code, 2) << c.said;
      EXPECT_EQ(r.err.find("duogrid-admin: " + c.said), 0u) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
};

TEST_F(UsageTest, HelpDocumentsCommandsAndExitCodes) {
  RunResult r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  // Plain substring searches on stdout: they pin that each word occurs somewhere in the help, not
  // where or in what order.
  for (const char* word : {"alias", "demo", "check", "fill", "Exit codes", "2 wrong usage"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word << " in\n" << r.out;
  r = Run({"fill", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--details-per-master"), std::string::npos) << r.out;
}

TEST_F(UsageTest, WrongCommandLinesExitWithTwo) {
  // Each line breaks one rule: no command at all, an unknown one, a group without its subcommand,
  // a missing name or setting, an argument too many, or a count that is negative or not a number.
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
    // Joined just to label a failure; for the empty command line the label is empty too.
    std::string line;
    for (const auto& a : args) line += a + " ";
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_FALSE(r.err.empty()) << line;
    EXPECT_EQ(r.out, "") << line;
  }
}

TEST_F(UsageTest, UnknownCommandIsNamedWithTheNearestOne) {
  const std::vector<Said> cases = {
      {{"chek", "DB"}, "unknown command 'chek'; did you mean 'check'? (\"duogrid-admin --help\" tells more)"},
      {{"Fill", "DB", "--masters", "3"}, "unknown command 'Fill'; did you mean 'fill'?"},
      {{"alias", "sett", "DB"}, "unknown command 'sett'; did you mean 'set'? (\"duogrid-admin alias --help\" tells more)"},
      {{"xyzzy"}, "unknown command 'xyzzy' ("},
      {{}, "name a command: alias, demo, check, fill, export or import"},
      {{"alias"}, "name a command after alias: set, list or remove"},
  };
  ExpectEachSaid(cases);
}

// A mistyped option is named (with the nearest one help shows), not taken for a missing
// one; an option given no value says so in words.
TEST_F(UsageTest, MistypedOptionIsNamedAndAMissingValueIsSaidPlainly) {
  const std::vector<Said> cases = {
      {{"fill", "DB", "--mastres", "10"},
       "unknown option '--mastres'; did you mean '--masters'? (\"duogrid-admin fill --help\" tells more)"},
      {{"--verison"}, "unknown option '--verison'; did you mean '--version'? (\"duogrid-admin --help\" tells more)"},
      {{"fill", "DB", "--masters", "10", "--detail", "3"}, "unknown option '--detail'; did you mean '--details-per-master'?"},
      {{"alias", "list", "--nmes"}, "unknown option '--nmes'; did you mean '--names'?"},
      {{"check", "DB", "--x"}, "unknown option '--x' (\"duogrid-admin check --help\" tells more)"},
      {{"alias", "set", "DB", "--passwrd", "x"}, "unknown option '--passwrd' ("},  // nothing hidden is offered
      {{"fill", "DB", "--masters"},
       "--masters needs a value: --masters N, how many names to add (\"duogrid-admin fill --help\" tells more)"},
      {{"fill", "DB", "--masters", "--details-per-master", "3"}, "--masters needs a value: --masters N, "},
      {{"alias", "set", "DB", "--path"}, "--path needs a value: --path DIR, the folder of the table files"},
      {{"fill", "DB", "--masters", "-1"}, "--masters: '-1' is not a whole number"},  // a value, not an option
  };
  ExpectEachSaid(cases);
}

// Options spelt as help shows them still work, with the value after a blank or an "=".
TEST_F(UsageTest, OptionsInEitherSpellingAreTaken) {
  const fs::path folder = MakeAlias("DB");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"fill", "DB", "--masters=2", "--details-per-master", "1"},
                                               std::vector<std::string>{"fill", "DB", "--masters", "3", "--details-per-master=0"},
                                               std::vector<std::string>{"export", "DB", "--table", "Main.db", "-o", (dir_ / "a.csv").string()},
                                               std::vector<std::string>{"export", "DB", "--table=Main.db", "-o" + (dir_ / "b.csv").string()},
                                               std::vector<std::string>{"alias", "list", "--names"},
                                               std::vector<std::string>{"check", "DB", "--help"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 0) << args[0] << " " << args[1] << "\n" << r.err;
  }
}

TEST_F(UsageTest, VersionIsPrinted) {
  RunResult r = Run({"--version"});
  EXPECT_EQ(r.code, 0);
  // Compared whole, so the version line must be the entire output, with one newline at its end.
  EXPECT_EQ(r.out, std::string("duogrid-admin ") + DUOGRID_VERSION + "\n");
}

// Each command's help is its own: its usage, what it does, its options with their
// placeholders; not the overview, and nothing of the parser's types.
TEST_F(UsageTest, EachCommandHasHelpOfItsOwnWithoutTypeNoise) {
  // Each usage ends in its newline, so the comparison covers the complete line: an option added to
  // a command's usage fails here until the text is updated.
  struct Case {
    std::vector<std::string> command;
    std::string usage;
  } cases[] = {
      {{"alias", "set"},
       "Usage: duogrid-admin alias set NAME [--path DIR] [--driver sqlite|postgres] [--service NAME] [--host HOST] "
       "[--port PORT] [--database NAME] [--user NAME] [--sslmode MODE]\n"},
      {{"alias", "list"}, "Usage: duogrid-admin alias list [--names]\n"},
      {{"demo"}, "Usage: duogrid-admin demo NAME [--empty]\n"},
      {{"check"}, "Usage: duogrid-admin check NAME\n"},
      {{"fill"}, "Usage: duogrid-admin fill NAME --masters N [--details-per-master K] [--big-master-details B]\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.command;
    args.push_back("--help");
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 0) << c.usage;
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix.
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
    // A mix of two kinds: text that belongs to the overview, and the parser's type names and range
    // marks. The last entry keeps the batch option out of fill's help, though fill accepts
    // --batch-records.
    for (const char* noise : {"Exit codes", "alias set NAME --path DIR   write", "TEXT", "UINT", "REQUIRED", "[0 -", "--batch"})
      EXPECT_EQ(r.out.find(noise), std::string::npos) << noise << " in\n" << r.out;
  }
  // The two leading spaces tell the entry in the option list from the usage line, where a single
  // space precedes the option.
  RunResult fill = Run({"fill", "--help"});
  EXPECT_NE(fill.out.find("  --masters N "), std::string::npos) << fill.out;
  RunResult overview = Run({"--help"});
  // Shorter than the list above, since the overview is where the exit codes do belong.
  for (const char* noise : {"TEXT", "UINT", "REQUIRED", "SUBCOMMAND"})
    EXPECT_EQ(overview.out.find(noise), std::string::npos) << noise << " in\n" << overview.out;
}

}  // namespace
}  // namespace admin_test
