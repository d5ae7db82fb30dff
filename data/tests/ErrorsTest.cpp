// The texts of the data layer's errors: the component's name in front, and the
// engine's message with its context lines.
#include <gtest/gtest.h>

#include "data/Component.h"
#include "data/DatabaseError.h"
#include "engine/EngineError.h"

namespace data {
namespace {

TEST(DatabaseErrorTest, NamedComponentGoesInFrontUnnamedLeavesTheMessageAlone) {
  TComponent named, unnamed;
  named.SetName("tblMain");
  EXPECT_STREQ(EDatabaseError(&named, "Cannot modify a read-only dataset").what(),
               "tblMain: Cannot modify a read-only dataset");
  // A component whose name is empty counts as no component: the text gets no prefix and no stray
  // colon, just as with the null pointer below.
  EXPECT_STREQ(EDatabaseError(&unnamed, "Field 'X' not found").what(), "Field 'X' not found");
  EXPECT_STREQ(EDatabaseError(nullptr, "Field 'X' not found").what(), "Field 'X' not found");
}

TEST(DatabaseErrorTest, EngineTextIsTheMessageThenEachDistinctContextLineOnce) {
  struct Case {
    std::string message;
    std::vector<std::string> context;
    std::string text;
  };
  // Lines are compared without regard to case and the first spelling stays: "Table: Main.db" after
  // "table: MAIN.DB" is dropped, as is "key violation." after the message. The message is itself
  // split into lines, so "line ONE" goes too. Blank lines count for nothing, and when only those
  // are given the code stands in.
  const Case cases[] = {
      {"Key violation.", {"Table: Main.db", "Key: M_Name"}, "Key violation.\nTable: Main.db\nKey: M_Name"},
      {"Key violation.", {"table: MAIN.DB", "Table: Main.db", "", "key violation."}, "Key violation.\ntable: MAIN.DB"},
      {"Line one\nline ONE\nLine two", {}, "Line one\nLine two"},
      {"", {"Table: Main.db"}, "Table: Main.db"},
      {"  ", {"", " "}, "Engine error $2401"},
  };
  for (const Case& c : cases) {
    EDBEngineError error(engine::EngineError(engine::Status::KeyViolation, c.message, c.context));
    EXPECT_EQ(error.what(), c.text) << c.message;
    // The code comes from the status alone, whatever text was given.
    EXPECT_EQ(error.ErrorCode(), 0x2401);
  }
}

TEST(DatabaseErrorTest, NoTextGivesTheStatusCodeInFourHexDigits) {
  EDBEngineError error(engine::EngineError(engine::Status::IoError, ""));
  EXPECT_STREQ(error.what(), "Engine error $240a");
}

TEST(DatabaseErrorTest, AnEngineThatCannotStartGivesTheInitialisationMessage) {
  EDBEngineError error(engine::EngineError(engine::Status::InitFailed, "Malformed alias file", {"Line 3"}));
  EXPECT_STREQ(error.what(), "An error occurred while attempting to initialize the database engine (error $2101)");
}

}  // namespace
}  // namespace data
