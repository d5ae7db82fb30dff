// The alias file: reading (sections and keys without regard to case), resolving an
// alias and each way that fails, and writing it back safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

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
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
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
  EnvScope home("HOME", "/home/someone");
  {
    EnvScope xdg("XDG_CONFIG_HOME", "/xdg");
    EnvScope none("DUOGRID_ENGINE_CONFIG", "");
    EXPECT_EQ(AliasConfig::DefaultPath(), fs::path("/xdg/duogrid/engine.conf"));
  }
  for (const char* xdg : {"", "relative/path"}) {
    EnvScope scope("XDG_CONFIG_HOME", xdg);
    EnvScope none("DUOGRID_ENGINE_CONFIG", "");
    EXPECT_EQ(AliasConfig::DefaultPath(), fs::path("/home/someone/.config/duogrid/engine.conf")) << xdg;
  }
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
  EXPECT_EQ(db.name, "Db");
  EXPECT_EQ(db.path, scratch / "data");
  EXPECT_EQ(db.params.at("EXTRA"), "x y");
  EXPECT_EQ(config.Find("db"), &db);
  EXPECT_EQ(config.Find("dbx"), nullptr);
  EXPECT_EQ(config.aliases()[1].name, "Other");
}

TEST(AliasConfig, EachFailureHasItsOwnStatus) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "data");
  const std::string data = (scratch / "data").string();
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
    EXPECT_EQ(StatusOf([] { AliasConfig::LoadDefault().Resolve("DB"); }), c.status) << c.what;
  }
}

TEST(AliasConfig, MissingFileIsEmptyAndAFolderIsUnreadable) {
  ScratchFolder scratch;
  AliasConfig none = AliasConfig::LoadDefault();
  EXPECT_TRUE(none.aliases().empty());
  EXPECT_EQ(StatusOf([&] { none.Resolve("DB"); }), Status::UnknownAlias);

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
    EXPECT_EQ(e.message(), "An error occurred while attempting to initialize the database engine (error $2101)");
    ASSERT_EQ(e.context().size(), 2u);
    EXPECT_NE(e.context()[1].find("Line 3"), std::string::npos) << e.context()[1];
  }
}

TEST(AliasConfig, SaveWritesPrivatelyCreatesTheFolderAndReadsBack) {
  ScratchFolder scratch;
  fs::path file = scratch / "deeper/still/engine.conf";
  AliasConfig config = AliasConfig::Load(file);
  config.Set({"DB", "SQLITE", scratch.path(), {}});
  config.Set({"Second", "SQLITE", "/somewhere", {{"mode", "fast"}}});
  config.Set({"db", "SQLITE", scratch / "deeper", {}});  // replaces DB, keeps its place
  config.Save();

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "engine.conf") << "temporary file left behind";

  AliasConfig back = AliasConfig::Load(file);
  ASSERT_EQ(back.aliases().size(), 2u);
  EXPECT_EQ(back.aliases()[0].name, "db");
  EXPECT_EQ(back.Resolve("DB").path, scratch / "deeper");
  EXPECT_EQ(back.aliases()[1].params.at("MODE"), "fast");
  EXPECT_EQ(back.aliases()[1].path, fs::path("/somewhere"));
}

TEST(AliasConfig, SaveRefusesWhatCannotBeReadBack) {
  ScratchFolder scratch;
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
    EXPECT_FALSE(fs::exists(scratch.configFile())) << c.what;
  }
  // A folder where the file's parent should be.
  WriteFile(scratch / "blocker", "");
  AliasConfig blocked = AliasConfig::Load(scratch / "blocker/engine.conf");
  blocked.Set({"DB", "SQLITE", "/x", {}});
  EXPECT_EQ(StatusOf([&] { blocked.Save(); }), Status::ConfigWriteFailed);
}

}  // namespace
}  // namespace engine
