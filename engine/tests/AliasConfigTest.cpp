// The alias file: reading (sections and keys without regard to case), resolving an
// alias and each way that fails, and writing it back safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>
#include <optional>
#include <random>

#include "engine/AliasConfig.h"
#include "engine/EngineError.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/ScratchFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

using testing::StatusOf;

void WriteFile(const fs::path& file, const std::string& text) { testing::WriteBytes(file, text); }

// Sets an environment variable for the scope, then puts back what was there.
class EnvScope {
 public:
  // Keeps the pointer to the name, not a copy, so the name must outlive the scope; the callers
  // here pass string literals.
  EnvScope(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the text getenv points to. An
    // unset variable leaves old_ without a value, which is not the same as one set to an empty
    // text.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was unset before is unset again rather than set to an empty text, so code that
  // tells the two apart sees no trace of the scope.
  ~EnvScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AliasConfig, DefaultPathFollowsTheEnvironment) {
  ScratchFolder scratch;
  EXPECT_EQ(AliasConfig::DefaultPath(), scratch.configFile());
  // HOME is fixed for the whole test so that the fallback below has a known result. It does not
  // change the first or the last expectation, which are met by the scratch folder's own file.
  EnvScope home("HOME", "/home/someone");
  {
    EnvScope xdg("XDG_CONFIG_HOME", "/xdg");
    // With this variable empty the path has to come from XDG_CONFIG_HOME. Both scopes end at the
    // closing brace, so the loop below starts from the earlier environment again.
    EnvScope none("DUOGRID_ENGINE_CONFIG", "");
    EXPECT_EQ(AliasConfig::DefaultPath(), fs::path("/xdg/duogrid/engine.conf"));
  }
  // An empty or a relative XDG_CONFIG_HOME is expected to be passed over, which leads to .config
  // under HOME.
  for (const char* xdg : {"", "relative/path"}) {
    EnvScope scope("XDG_CONFIG_HOME", xdg);
    EnvScope none("DUOGRID_ENGINE_CONFIG", "");
    EXPECT_EQ(AliasConfig::DefaultPath(), fs::path("/home/someone/.config/duogrid/engine.conf")) << xdg;
  }
  // The inner scopes are gone, so getting the scratch file again also shows that EnvScope put the
  // variables back.
  EXPECT_EQ(AliasConfig::DefaultPath(), scratch.configFile());
}

TEST(AliasConfig, ReadsSectionsAndKeysWithoutRegardToCase) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "data");
  WriteFile(scratch.configFile(),
            "; comment\n[Db]\ndriver = sqlite\nPath = " + (scratch / "data").string() +
                "\nExtra = x y\n\n[Other]\nDRIVER=SQLITE\n");
  AliasConfig config = AliasConfig::LoadDefault();
  ASSERT_EQ(config.aliases().size(), 2u);
  const Alias& db = config.Resolve("DB");
  // The lookup ignores case, but the name keeps the spelling of the file.
  EXPECT_EQ(db.name, "Db");
  EXPECT_EQ(db.path, scratch / "data");
  // Keys are held in upper case: "Extra" in the file is found as "EXTRA", while its value is left
  // as written.
  EXPECT_EQ(db.params.at("EXTRA"), "x y");
  // Find and Resolve must lead to the same stored alias, not to equal copies, hence the comparison
  // of addresses. "dbx" shows that a name which merely begins like an alias does not match.
  EXPECT_EQ(config.Find("db"), &db);
  EXPECT_EQ(config.Find("dbx"), nullptr);
  EXPECT_EQ(config.aliases()[1].name, "Other");
}

// A later section of an alias read already is kept apart: the first one's settings are
// used as they stand and the later one is told of with both lines, never merged into it.
TEST(AliasConfig, ALaterSectionOfAnAliasIsKeptApartNeverMerged) {
  ScratchFolder scratch;
  // Lines count from 1 and blank lines count too: in "the same name again" the sections stand at
  // 1, 4, 6 and 8, so the repeats of DB are at 6 and 8. A section without settings is neither an
  // alias nor a repeat, so when the first [DB] is empty the later [db] becomes the alias itself.
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, std::string> used;  // the settings of DB
    std::vector<std::pair<std::string, int>> repeats;  // name and line of each
  } cases[] = {
      {"other letter case", "[DB]\nDRIVER=SQLITE\nPATH=/a\n[db]\nPATH=/b\nX=1\n",
       {{"DRIVER", "SQLITE"}, {"PATH", "/a"}}, {{"db", 4}}},
      {"the same name again", "[DB]\nPATH=/a\n\n[Other]\nK=v\n[DB]\nPATH=/b\n[DB]\nY=2\n", {{"PATH", "/a"}},
       {{"DB", 6}, {"DB", 8}}},
      {"a later section without settings", "[DB]\nPATH=/a\n[db]\n; nothing\n", {{"PATH", "/a"}}, {}},
      {"a first section without settings", "[DB]\n[db]\nPATH=/b\n", {{"PATH", "/b"}}, {}},
      {"a section name in a comment", "[DB]\nPATH=/a\n; [db]\n# [DB]\nX=1\n", {{"PATH", "/a"}, {"X", "1"}}, {}},
      {"an indented line continues a value", "[DB]\nPATH=/a\nNOTE=one\n  [db]\n", {{"PATH", "/a"}, {"NOTE", "[db]"}},
       {}},
  };
  for (const Case& c : cases) {
    WriteFile(scratch.configFile(), c.text);
    const AliasConfig config = AliasConfig::LoadDefault();
    const Alias* db = config.Find("DB");
    ASSERT_NE(db, nullptr) << c.what;
    // The whole map is compared, so a key taken over from a later section, such as X in the first
    // case, would fail here as well as a changed value.
    EXPECT_EQ(db->params, c.used) << c.what;
    std::vector<std::pair<std::string, int>> repeats;
    for (const AliasConfig::Repeat& repeat : config.repeats()) repeats.emplace_back(repeat.alias.name, repeat.line);
    EXPECT_EQ(repeats, c.repeats) << c.what;
    EXPECT_EQ(config.Notices().size(), c.repeats.size()) << c.what;
    // Repeats must not disturb other aliases: Other is found exactly when the text has its
    // section.
    EXPECT_EQ(config.Find("Other") != nullptr, c.text.find("[Other]") != std::string::npos) << c.what;
  }
  WriteFile(scratch.configFile(), cases[0].text);
  const std::vector<std::string> notices = AliasConfig::LoadDefault().Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], scratch.configFile().string() +
                            " line 4: [db] repeats the alias [DB] of line 1 (alias names compare without regard to "
                            "letter case): the settings under line 1 are used, those under line 4 are not; remove or "
                            "rename one of the two sections");
}

// Save writes a repeat back, still after the alias it repeats; Remove takes out both.
TEST(AliasConfig, SaveKeepsARepeatAndRemoveTakesOutEverySectionOfTheName) {
  ScratchFolder scratch;
  WriteFile(scratch.configFile(), "[db]\nPATH=/b\n[DB]\nDRIVER=SQLITE\nPATH=/a\n[Other]\nDRIVER=SQLITE\n");
  AliasConfig config = AliasConfig::LoadDefault();
  config.Set({"New", "SQLITE", "/n", {}});
  config.Save();
  AliasConfig back = AliasConfig::LoadDefault();
  ASSERT_EQ(back.repeats().size(), 1u);
  EXPECT_EQ(back.repeats()[0].alias.params, (std::map<std::string, std::string>{{"DRIVER", "SQLITE"}, {"PATH", "/a"}}));
  // The path tells which section was read first. Had Save written the repeat ahead of its alias,
  // the two would have changed roles and this would be /a.
  EXPECT_EQ(back.Find("DB")->path, "/b");
  // The aliases are db, Other and New; the repeat is not counted among them.
  EXPECT_EQ(back.aliases().size(), 3u);

  // The result is the number of sections taken out, here the alias and its repeat. A second call
  // finds nothing and returns 0 instead of failing.
  EXPECT_EQ(back.Remove("Db"), 2u);
  EXPECT_EQ(back.Remove("Db"), 0u);
  back.Save();
  const AliasConfig after = AliasConfig::LoadDefault();
  EXPECT_EQ(after.Find("DB"), nullptr);
  EXPECT_TRUE(after.repeats().empty());
  ASSERT_EQ(after.aliases().size(), 2u);
  EXPECT_EQ(after.aliases()[0].name, "Other");
  EXPECT_EQ(after.aliases()[1].name, "New");
}

TEST(AliasConfig, EachFailureHasItsOwnStatus) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "data");
  const std::string data = (scratch / "data").string();
  // Each text is sound except for the one thing its case names, so that no other check can answer
  // first: the driver cases, for example, have a path that exists. "path is a file" points at the
  // alias file itself, which is sure to exist because the loop has just written it.
  struct Case {
    const char* what;
    std::string text;
    Status status;
  } cases[] = {
      {"no such section", "[Other]\nDRIVER=SQLITE\nPATH=" + data + "\n", Status::UnknownAlias},
      {"no driver", "[DB]\nPATH=" + data + "\n", Status::UnknownDriver},
      {"unknown driver", "[DB]\nDRIVER=ORACLE\nPATH=" + data + "\n", Status::UnknownDriver},
      {"no path", "[DB]\nDRIVER=SQLITE\n", Status::AliasPathMissing},
      {"path missing", "[DB]\nDRIVER=SQLITE\nPATH=" + data + "/nope\n", Status::AliasPathMissing},
      {"path is a file", "[DB]\nDRIVER=SQLITE\nPATH=" + scratch.configFile().string() + "\n",
       Status::AliasPathMissing},
      {"malformed line", "[DB]\nDRIVER=SQLITE\nthis line has no equals sign\n", Status::InitFailed},
      {"setting outside a section", "DRIVER=SQLITE\n[DB]\n", Status::InitFailed},
      {"resolves", "[db]\nDRIVER=SQLITE\nPATH=" + data + "\n", Status::Ok},
  };
  for (const auto& c : cases) {
    WriteFile(scratch.configFile(), c.text);
    // Loading and resolving share one lambda, since some cases fail while the file is read
    // (InitFailed) and others only when the alias is looked up.
    EXPECT_EQ(StatusOf([] { AliasConfig::LoadDefault().Resolve("DB"); }), c.status) << c.what;
  }
}

TEST(AliasConfig, MissingFileIsEmptyAndAFolderIsUnreadable) {
  ScratchFolder scratch;
  // Nothing has been written yet. A missing file is no error on loading; it gives no aliases, and
  // the failure comes with Resolve.
  AliasConfig none = AliasConfig::LoadDefault();
  EXPECT_TRUE(none.aliases().empty());
  EXPECT_EQ(StatusOf([&] { none.Resolve("DB"); }), Status::UnknownAlias);

  // A folder in the file's place exists but cannot be read as a file, and that must not pass for a
  // missing file.
  fs::create_directory(scratch.configFile());
  EXPECT_EQ(StatusOf([] { AliasConfig::LoadDefault(); }), Status::ConfigUnreadable);
}

TEST(AliasConfig, MalformedFileGivesTheStartUpMessageWithTheLine) {
  ScratchFolder scratch;
  WriteFile(scratch.configFile(), "[DB]\nDRIVER=SQLITE\n[broken\n");
  try {
    AliasConfig::LoadDefault();
    FAIL() << "no error";
  } catch (const EngineError& e) {
    // The message itself is the general one; what is wrong and where stands in the context, whose
    // size is asserted before it is indexed.
    EXPECT_EQ(e.message(), "An error occurred while attempting to initialize the database engine (error $2101)");
    ASSERT_EQ(e.context().size(), 2u);
    EXPECT_NE(e.context()[1].find("Line 3"), std::string::npos) << e.context()[1];
  }
}

TEST(AliasConfig, SaveWritesPrivatelyCreatesTheFolderAndReadsBack) {
  ScratchFolder scratch;
  // Neither "deeper" nor "still" exists yet: Load gives an empty configuration, and Save has to
  // create both folders.
  fs::path file = scratch / "deeper/still/engine.conf";
  AliasConfig config = AliasConfig::Load(file);
  config.Set({"DB", "SQLITE", scratch.path(), {}});
  config.Set({"Second", "SQLITE", "/somewhere", {{"mode", "fast"}}});
  config.Set({"db", "SQLITE", scratch / "deeper", {}});  // replaces DB, keeps its place
  config.Save();

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask keeps the permission bits alone; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "engine.conf") << "temporary file left behind";

  AliasConfig back = AliasConfig::Load(file);
  ASSERT_EQ(back.aliases().size(), 2u);
  EXPECT_EQ(back.aliases()[0].name, "db");
  // Resolve needs an existing folder, and "deeper" is one since Save created it. /somewhere need
  // not exist, so the second alias is checked through its fields without being resolved.
  EXPECT_EQ(back.Resolve("DB").path, scratch / "deeper");
  EXPECT_EQ(back.aliases()[1].params.at("MODE"), "fast");
  EXPECT_EQ(back.aliases()[1].path, fs::path("/somewhere"));
}

TEST(AliasConfig, SaveRefusesWhatCannotBeReadBack) {
  ScratchFolder scratch;
  // Written as it stands, the first value would come back as two settings, PATH=/a and PATH=/b;
  // the second makes a line of more than 300 characters.
  struct Case {
    const char* what;
    Alias alias;
  } cases[] = {
      {"line break in a value", {"DB", "SQLITE", "/a\nPATH=/b", {}}},
      {"line longer than the reader takes", {"DB", "SQLITE", "/" + std::string(300, 'a'), {}}},
  };
  for (const auto& c : cases) {
    AliasConfig config = AliasConfig::LoadDefault();
    config.Set(c.alias);
    EXPECT_EQ(StatusOf([&] { config.Save(); }), Status::ConfigWriteFailed) << c.what;
    // There was no file before, so a refused Save must not leave even an empty or partial one.
    EXPECT_FALSE(fs::exists(scratch.configFile())) << c.what;
  }
  // A folder where the file's parent should be.
  WriteFile(scratch / "blocker", "");
  // "blocker" is a plain file, so no folder can be made in its place. Load is expected to pass
  // here, and the failure to show in Save.
  AliasConfig blocked = AliasConfig::Load(scratch / "blocker/engine.conf");
  blocked.Set({"DB", "SQLITE", "/x", {}});
  EXPECT_EQ(StatusOf([&] { blocked.Save(); }), Status::ConfigWriteFailed);
}

TEST(AliasConfig, UnknownAliasNamesTheFileAndTheCommandThatCreatesIt) {
  ScratchFolder scratch;
  // The command is meant to be pasted into a shell, so a name with a blank is put in single
  // quotes. A quote inside the name closes the quoted text, adds an escaped quote and opens it
  // again: it's becomes 'it'\''s'.
  for (const auto& [alias, command] : std::vector<std::pair<std::string, std::string>>{
           {"DB", "duogrid-admin alias set DB --path FOLDER"},
           {"my tables", "duogrid-admin alias set 'my tables' --path FOLDER"},
           {"it's", "duogrid-admin alias set 'it'\\''s' --path FOLDER"}}) {
    try {
      AliasConfig::LoadDefault().Resolve(alias);
      FAIL() << "no error for " << alias;
    } catch (const EngineError& e) {
      EXPECT_EQ(e.message(), "Unknown alias: " + alias);
      ASSERT_EQ(e.context().size(), 2u);
      EXPECT_EQ(e.context()[0], "Alias file: " + scratch.configFile().string());
      EXPECT_NE(e.context()[1].find(command), std::string::npos) << e.context()[1];
      EXPECT_EQ(e.context()[1].back(), ')') << "the error box would add a '.' to the command";
    }
  }
}

// Each line the reader would split, cut or stop at is reported with its number, and
// nothing of the file is taken.
TEST(AliasConfig, LinesTheReaderWouldNotReadWholeAreReportedWithTheirNumber) {
  ScratchFolder scratch;
  const std::string head = "; my aliases\n[DB]\nDRIVER = SQLITE\n";
  // "PATH = /" has 8 characters and 191 times p follows, 199 in all; the cases that append q reach
  // 200.
  const std::string path199 = "PATH = /" + std::string(199 - 8, 'p');  // exactly the longest line
  struct Case {
    const char* what;
    std::string text;
    int line;                // 0: the file loads
    const char* problem;
  } cases[] = {
      {"the longest line the reader takes", head + path199 + "\n", 0, ""},
      {"one character more", head + path199 + "q\n", 4, "is longer than 199 characters"},
      {"a long line without a final line break", head + path199 + "q", 4, "is longer than 199 characters"},
      {"a long comment", head + ";" + std::string(250, 'c') + "\nPATH = /x\n", 4, "is longer than 199 characters"},
      {"a NUL byte", head + std::string("PATH = /a\0/b\n", 14), 4, "holds a NUL character"},
      {"the longest alias name", "[" + std::string(49, 'n') + "]\nDRIVER = SQLITE\n", 0, ""},
      {"an alias name the reader cuts", "\n[" + std::string(50, 'n') + "]\nDRIVER = SQLITE\n", 2,
       "names an alias longer than 49 characters"},
      {"a line that is no setting", head + "PATH /nowhere\n", 4, "is neither [ALIAS NAME], KEY = VALUE nor a comment"},
      {"a section without its bracket", head + "[Other\n", 4, "is neither [ALIAS NAME], KEY = VALUE nor a comment"},
      {"a setting before any alias", "\n; first\nPATH = /x\n[DB]\n", 3, "is a setting before the first [ALIAS NAME]"},
  };
  for (const auto& c : cases) {
    WriteFile(scratch.configFile(), c.text);
    try {
      AliasConfig config = AliasConfig::LoadDefault();
      // Reached when the load did not throw, so a case that expects a problem fails here under its
      // own name.
      EXPECT_EQ(c.line, 0) << c.what << ": loaded";
      if (const Alias* db = config.Find("DB")) {
        // Dropping the 7 characters of "PATH = " leaves the value of 192 characters, which shows
        // that the longest line was read uncut. The case with the longest alias name has no DB and
        // skips this.
        EXPECT_EQ(db->path, path199.substr(7)) << c.what;
      }
    } catch (const EngineError& e) {
      EXPECT_EQ(e.status(), Status::InitFailed) << c.what;
      ASSERT_EQ(e.context().size(), 2u) << c.what;
      EXPECT_EQ(e.context()[1], "Line " + std::to_string(c.line) + " " + c.problem + ": correct it or remove it")
          << c.what;
    }
  }
}

TEST(AliasConfig, SaveRefusesNamesAndValuesTheReaderWouldReadOtherwise) {
  ScratchFolder scratch;
  // With a file already in place, the test can show that a refused Save leaves the old one byte
  // for byte as it was.
  const std::string before = "[Kept]\nDRIVER = SQLITE\nPATH = /kept\n";
  struct Case {
    const char* what;
    Alias alias;
  } cases[] = {
      {"a name with ' ;'", {"a ;c", "SQLITE", "/x", {}}},
      {"a name with ;", {"a;c", "SQLITE", "/x", {}}},
      {"a name with #", {"#a", "SQLITE", "/x", {}}},
      {"a name with [", {"a[b", "SQLITE", "/x", {}}},
      {"a name with ]", {"a]b", "SQLITE", "/x", {}}},
      {"a name with =", {"a=b", "SQLITE", "/x", {}}},
      {"a name with a leading blank", {" DB", "SQLITE", "/x", {}}},
      {"a name with a trailing blank", {"DB ", "SQLITE", "/x", {}}},
      {"a name with a tab", {"D\tB", "SQLITE", "/x", {}}},
      {"an empty name", {"", "SQLITE", "/x", {}}},
      {"a name the reader cuts", {std::string(50, 'n'), "SQLITE", "/x", {}}},
      {"a value with ' ;'", {"DB", "SQLITE", "/x ;y", {}}},
      {"a value with a leading blank", {"DB", "SQLITE", " /x", {}}},
      {"a value with a trailing blank", {"DB", "SQLITE", "/x ", {}}},
      {"a value with a line break", {"DB", "SQLITE", "/a\nPATH=/b", {}}},
      {"a value with a carriage return", {"DB", "SQLITE", "/a\r", {}}},
      {"a line longer than the reader takes", {"DB", "SQLITE", "/" + std::string(300, 'a'), {}}},
      {"a key with =", {"DB", "SQLITE", "/x", {{"A=B", "c"}}}},
      {"a key with :", {"DB", "SQLITE", "/x", {{"A:B", "c"}}}},
  };
  for (const auto& c : cases) {
    // Written anew for each case, so that damage done in one case cannot carry over into the next.
    WriteFile(scratch.configFile(), before);
    AliasConfig config = AliasConfig::LoadDefault();
    config.Set(c.alias);
    EXPECT_EQ(StatusOf([&] { config.Save(); }), Status::ConfigWriteFailed) << c.what;
    EXPECT_EQ(testing::FileBytes(scratch.configFile()), before) << c.what;
  }
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    EXPECT_EQ(entry.path().filename(), "engine.conf") << "temporary file left behind";
}

// Whatever Save accepts, Load reads back exactly: random names and values over the
// characters the format treats specially.
TEST(AliasConfig, EverythingSaveWritesReadsBackExactly) {
  ScratchFolder scratch;
  // The last two bytes are one UTF-8 character, but pick draws single bytes, so half a character
  // can turn up in a text as well.
  const std::string plain = "aZ09/._-", special = " ;#[]=:\t\"'\\%$\xc3\xa9";
  // The fixed seed repeats the same sequence of numbers in each run, so a failure can be
  // reproduced.
  std::mt19937 random(20240611);
  auto pick = [&](const std::string& from) {
    // Both ends of the distribution are included, hence size() - 1.
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // Gives 0 to maxLength characters, each special with a chance of one in ten, so that both
  // accepted and refused texts come up often.
  auto text = [&](std::size_t maxLength) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
    for (char& c : s) c = std::bernoulli_distribution(0.1)(random) ? pick(special) : pick(plain);
    return s;
  };
  int saved = 0, refused = 0;
  for (int i = 0; i < 1000; ++i) {
    // The fixed first characters keep name, path and key from being empty or beginning with a
    // special character; the value may do both. The lengths stay well below the reader's limits (a
    // name has at most 13 characters of 49), so a refusal comes from the characters and not from
    // the length.
    const Alias alias{"n" + text(12), "SQLITE", "/" + text(30), {{"K" + text(6), text(20)}}};
    // No file exists at this point: a saved one is removed at the end of its round and a refused
    // Save leaves none. That is why exactly one alias is expected after reading back.
    AliasConfig config = AliasConfig::LoadDefault();
    config.Set(alias);
    try {
      config.Save();
    } catch (const EngineError& e) {
      ASSERT_EQ(e.status(), Status::ConfigWriteFailed);
      ++refused;
      continue;
    }
    ++saved;
    AliasConfig back = AliasConfig::LoadDefault();
    ASSERT_EQ(back.aliases().size(), 1u) << alias.name;
    EXPECT_EQ(back.aliases()[0].name, alias.name);
    // Compared with the parameters the configuration holds after Set, not with alias.params, which
    // lacks the driver and the path.
    EXPECT_EQ(back.aliases()[0].params, config.aliases()[0].params) << alias.name;
    fs::remove(scratch.configFile());
  }
  std::cout << "saved and read back " << saved << ", refused " << refused << "\n";
  // Without these two bounds the test would also pass if Save refused everything or accepted
  // everything.
  EXPECT_GT(saved, 100);
  EXPECT_GT(refused, 100);
}

TEST(AliasConfig, SaveThroughASymlinkReplacesItsTarget) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "dotfiles");
  // A relative target counts from the folder of the link, so "dotfiles/b.conf" and the full path
  // in `real` name the same file.
  struct Case {
    const char* what;
    fs::path link;
    fs::path target;  // as the link names it
    fs::path real;    // where the file is
  } cases[] = {
      {"absolute link", scratch / "a.conf", scratch / "dotfiles/a.conf", scratch / "dotfiles/a.conf"},
      {"relative link", scratch / "b.conf", "dotfiles/b.conf", scratch / "dotfiles/b.conf"},
      {"link to a link", scratch / "c.conf", "b.conf", scratch / "dotfiles/b.conf"},
      {"link to a file not made yet", scratch / "d.conf", "dotfiles/new/d.conf", scratch / "dotfiles/new/d.conf"},
  };
  // The order of the cases matters: "link to a link" points at b.conf, which is the link made by
  // the case before it.
  for (const auto& c : cases) {
    // Gives the target an alias of its own to start with, unless it exists already, as in the
    // third case, or its folder is still missing, as in the last one, where Save has to create it.
    if (!fs::exists(c.real) && c.real.parent_path() == scratch / "dotfiles") WriteFile(c.real, "[Old]\nDRIVER = SQLITE\n");
    fs::create_symlink(c.target, c.link);
    AliasConfig config = AliasConfig::Load(c.link);
    config.Set({"DB", "SQLITE", "/tables", {}});
    config.Save();
    // A Save that put its new file in the place of the link would leave a plain file here and the
    // target unchanged.
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    AliasConfig back = AliasConfig::Load(c.real);
    EXPECT_NE(back.Find("DB"), nullptr) << c.what;
    // Old and DB make two. In the third case DB is there already from the second and is replaced,
    // so the number stays at two; the last file starts empty and holds DB alone.
    EXPECT_EQ(back.aliases().size(), c.real.parent_path() == scratch / "dotfiles" ? 2u : 1u) << c.what;
  }
}

}  // namespace
}  // namespace engine
