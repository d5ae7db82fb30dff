// alias set, alias list and alias remove, read back both through the tool and through the engine.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/AliasConfig.h"
#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

using AliasTestCase = AdminTest;

// The folder lies two missing levels deep and the alias file's own folder is missing too, so alias
// set has to create both paths. No --driver is given, which is why SQLITE is expected as the
// driver.
TEST_F(AliasTestCase, SetCreatesFolderAndPrivateFileAndListShowsIt) {
  const fs::path folder = dir_ / "data" / "deep" / "DB";
  RunResult r = Run({"alias", "set", "DB", "--path", folder.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(folder));

  struct stat st {};
  ASSERT_EQ(stat(config_.c_str(), &st), 0);
  // st_mode also carries the file type, which the mask removes. Equality with 0600 then means that
  // the owner may read and write and that group and others have no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  engine::AliasConfig config = engine::AliasConfig::Load(config_);
  const engine::Alias& alias = config.Resolve("DB");
  EXPECT_EQ(alias.driver, "SQLITE");
  EXPECT_EQ(alias.path, folder);

  r = Run({"alias", "list"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The parts are looked for one by one, so the column layout of the list can change without
  // breaking the test.
  EXPECT_NE(r.out.find("DB"), std::string::npos);
  EXPECT_NE(r.out.find("SQLITE"), std::string::npos);
  EXPECT_NE(r.out.find(folder.string()), std::string::npos) << r.out;
}

TEST_F(AliasTestCase, UpdateInOtherCaseKeepsTheOtherAliasesAndSettings) {
  {
    // The enclosing block closes the stream, so the text is wholly in the file before the tool
    // reads it.
    fs::create_directories(config_.parent_path());
    std::ofstream out(config_);
    out << "[First]\nDRIVER = SQLITE\nPATH = " << (dir_ / "first").string() << "\n\n"
        << "[DB]\nDriver = SQLITE\nPath = /nowhere\nUSER NAME = me\n\n"
        << "[Last]\nDRIVER = SQLITE\nPATH = " << (dir_ / "last").string() << "\n";
  }
  const fs::path folder = dir_ / "new";
  RunResult r = Run({"alias", "set", "db", "--path", folder.string()});
  ASSERT_EQ(r.code, 0) << r.err;

  r = Run({"alias", "list", "--names"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The command said "db", yet the list shows "DB" in second place: an update keeps the section's
  // spelling and its position.
  EXPECT_EQ(r.out, "First\nDB\nLast\n");

  engine::AliasConfig config = engine::AliasConfig::Load(config_);
  ASSERT_EQ(config.aliases().size(), 3u);
  EXPECT_EQ(config.aliases()[0].path, dir_ / "first");
  EXPECT_EQ(config.aliases()[1].path, folder);
  // USER NAME is not a setting that this call changes, so it stands for whatever else a user keeps
  // in the section.
  EXPECT_EQ(config.aliases()[1].params.at("USER NAME"), "me");
  EXPECT_EQ(config.aliases()[2].path, dir_ / "last");
}

TEST_F(AliasTestCase, RelativeFolderIsStoredAbsolute) {
  fs::create_directories(dir_ / "work");
  // The relative path is resolved against the child's working folder, here dir_/work. Path
  // comparison goes element by element, so both the "." and the trailing slash, which would count
  // as an empty last element, have to be gone from the stored path.
  RunResult r = Run({"alias", "set", "DB", "--path", "tables/./DB/"}, dir_ / "work");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(engine::AliasConfig::Load(config_).Resolve("DB").path, dir_ / "work" / "tables" / "DB");
}

// A missing alias file counts as an empty list with exit code 0, and listing must not create the
// file.
TEST_F(AliasTestCase, ListWithoutAliasFileIsEmpty) {
  RunResult r = Run({"alias", "list", "--names"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(AliasTestCase, UnwritableValuesAreUsageErrorsAndWriteNothing) {
  // Each row must be refused before anything is made. The last row's path of 200 characters alone
  // exceeds the 199 allowed for a line of the alias file, even before "PATH = " is put in front.
  // Rows need five elements, as the messages below use args[2] and args[4].
  const std::vector<std::vector<std::string>> cases = {
      {"alias", "set", "", "--path", "x"},
      {"alias", "set", "A]B", "--path", "x"},
      {"alias", "set", " DB", "--path", "x"},
      {"alias", "set", "DB", "--path", "x ;comment"},
      {"alias", "set", "DB", "--path", "line\nbreak"},
      {"alias", "set", "a ;c", "--path", "x"},
      {"alias", "set", "a;c", "--path", "x"},
      {"alias", "set", "#DB", "--path", "x"},
      {"alias", "set", "D=B", "--path", "x"},
      {"alias", "set", "D\tB", "--path", "x"},
      {"alias", "set", std::string(50, 'n'), "--path", "x"},
      {"alias", "set", "DB", "--path", "x "},
      {"alias", "set", "DB", "--path", std::string(200, 'x')},
  };
  for (const auto& args : cases) {
    // Run in dir_, so that a folder made too early from the relative path "x" would turn up as
    // dir_/x, where the last expectation looks for it.
    RunResult r = Run(args, dir_);
    EXPECT_EQ(r.code, 2) << args[2] << " " << args[4];
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(config_)) << args[2] << " " << args[4];
    EXPECT_FALSE(fs::exists(dir_ / "x")) << args[2];
  }
}

TEST_F(AliasTestCase, RefusedNameLeavesTheOtherAliasesWorking) {
  const fs::path folder = MakeAlias("DB");
  const std::string before = ReadFile(config_);
  RunResult r = Run({"alias", "set", "a ;c", "--path", (dir_ / "other").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("must not hold [ ] = ; #"), std::string::npos) << r.err;
  // The whole text is compared, so even a rewrite with the same meaning but another layout would
  // fail here.
  EXPECT_EQ(ReadFile(config_), before);
  EXPECT_EQ(Run({"alias", "list", "--names"}).out, "DB\n");
  EXPECT_EQ(engine::AliasConfig::Load(config_).Resolve("DB").path, folder);
}

TEST_F(AliasTestCase, OverLongHandWrittenLineIsReportedWithItsNumberNotSplit) {
  fs::create_directories(config_.parent_path());
  const std::string text = "[DB]\nDRIVER = SQLITE\nPATH = /" + std::string(230, 'p') + "\n";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // first command runs.
  std::ofstream(config_) << text;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"alias", "list"}, {"check", "DB"}, {"alias", "set", "DB", "--path", (dir_ / "db").string()}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 1) << args[0];
    // Both streams are searched because check gives its findings on standard output, while the
    // alias commands report an error on standard error.
    EXPECT_NE((r.out + r.err).find("Line 3 is longer than 199 characters"), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(ReadFile(config_), text);
}

// A writer that renames a new file over the old one would replace the link itself. So the test
// asks both that config_ is still a link and that the new alias can be read from the file it
// points to.
TEST_F(AliasTestCase, SetThroughASymlinkedFileUpdatesItsTarget) {
  const fs::path real = dir_ / "dotfiles" / "engine.conf";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << "[Kept]\nDRIVER = SQLITE\nPATH = /kept\n";
  fs::create_directories(config_.parent_path());
  fs::create_symlink(real, config_);
  const fs::path folder = MakeAlias("DB");
  EXPECT_TRUE(fs::is_symlink(config_));
  engine::AliasConfig config = engine::AliasConfig::Load(real);
  EXPECT_EQ(config.Resolve("DB").path, folder);
  EXPECT_NE(config.Find("Kept"), nullptr);
}

TEST_F(AliasTestCase, FolderThatIsAFileFailsAndWritesNoAlias) {
  std::ofstream(dir_ / "plain") << "a file";
  RunResult r = Run({"alias", "set", "DB", "--path", (dir_ / "plain").string()});
  // Code 1 and not 2: the command line is well formed, it is the file system that stands in the
  // way. That no alias file exists afterwards shows that the folder is dealt with before the alias
  // is written.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((dir_ / "plain").string()), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(AliasTestCase, MalformedFileIsReportedAndLeftAsItIs) {
  fs::create_directories(config_.parent_path());
  const std::string text = "PATH = before any section\n[DB]\nDRIVER = SQLITE\n";
  std::ofstream(config_) << text;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"alias", "set", "DB", "--path", (dir_ / "db").string()}, {"alias", "list"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_NE(r.err.find("initialize the database engine"), std::string::npos) << r.err;
    // The newline and two spaces in front are part of what is expected: each detail stands
    // indented on a line of its own.
    EXPECT_NE(r.err.find("\n  Alias file: " + config_.string() + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  Line 1 is a setting before the first [ALIAS NAME]: correct it or remove it"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(ReadFile(config_), text);
  // alias set must read the alias file before it makes the folder, or the failed command would
  // leave an empty folder behind.
  EXPECT_FALSE(fs::exists(dir_ / "db"));
}

TEST_F(AliasTestCase, RemoveTakesOutTheAliasOnlyAndKeepsItsTables) {
  const fs::path folder = MakeAlias("DB");
  MakeAlias("Other");
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  // The name is given in lower case, but the message has to name the alias as the file spells it,
  // "DB".
  RunResult r = Run({"alias", "remove", "db"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Removed the alias DB from " + config_.string() + "; its tables in " + folder.string() +
                       " are left as they are\n");
  EXPECT_EQ(Run({"alias", "list", "--names"}).out, "Other\n");
  EXPECT_TRUE(fs::exists(folder / "Main.db"));
  EXPECT_TRUE(fs::exists(folder / "Child.db"));

  const std::string before = ReadFile(config_);
  r = Run({"alias", "remove", "DB"});
  // An alias that is not there is a failure (1) and leaves the file byte for byte as it was; the
  // call without NAME further down is wrong usage (2).
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "duogrid-admin: there is no alias DB in " + config_.string() + "; nothing was changed\n");
  EXPECT_EQ(ReadFile(config_), before);
  EXPECT_EQ(Run({"alias", "remove"}).code, 2);
}

// An alias file holding [DB] and [db] (or [DB] twice): every command says which section is
// used, the used one is the first as it stands, alias set keeps the other, alias remove
// takes out both.
TEST_F(AliasTestCase, AnAliasInTheFileTwiceIsToldOfWithTheOneUsed) {
  const fs::path first = dir_ / "first", second = dir_ / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  fs::create_directories(config_.parent_path());
  std::ofstream(config_) << "[DB]\nDRIVER = SQLITE\nPATH = " << first.string() << "\n\n[db]\nPATH = "
                         << second.string() << "\nEXTRA = 1\n";
  const std::string told = "duogrid-admin: warning: " + config_.string() +
                           " line 5: [db] repeats the alias [DB] of line 1 (alias names compare without regard to "
                           "letter case): the settings under line 1 are used, those under line 5 are not; remove or "
                           "rename one of the two sections\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"alias", "list"},
                                               std::vector<std::string>{"check", "DB"},
                                               std::vector<std::string>{"demo", "DB"}}) {
    RunResult r = Run(args);
    // Position 0 means that the warning opens standard error, ahead of what the command itself
    // reports. The exit code is left out because it differs: check runs here before demo has made
    // the tables, so it cannot pass yet.
    EXPECT_EQ(r.err.find(told), 0u) << args[0] << "\n" << r.err;
  }
  EXPECT_TRUE(fs::exists(first / "Main.db"));
  EXPECT_FALSE(fs::exists(second / "Main.db"));
  const engine::AliasConfig config = engine::AliasConfig::Load(config_);
  const engine::Alias& used = config.Resolve("DB");
  EXPECT_EQ(used.path, first);
  // The two sections are not merged: a setting found only in the later one does not reach the
  // alias.
  EXPECT_EQ(used.params.count("EXTRA"), 0u);

  ASSERT_EQ(Run({"alias", "set", "Other", "--path", (dir_ / "other").string()}).code, 0);
  // Writing another alias rewrites the file but must carry the repeated section along; one repeat
  // is still counted.
  EXPECT_EQ(engine::AliasConfig::Load(config_).repeats().size(), 1u);
  RunResult r = Run({"alias", "remove", "DB"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("(and 1 later section of that name)"), std::string::npos) << r.out;
  EXPECT_EQ(Run({"alias", "list", "--names"}).out, "Other\n");
  // With both sections gone there is nothing left to warn of, so standard error is empty.
  EXPECT_EQ(Run({"alias", "list", "--names"}).err, "");
}

}  // namespace
}  // namespace admin_test
