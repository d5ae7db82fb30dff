/*
 * Compares, for each test, how far the application's count of exceptions past Qt has risen with
 * the number the test announced, which is zero unless ExpectExceptionsPastQt was called.
 */
#include "forms/tests/support/QtFrameCheck.h"

#include <gtest/gtest.h>

#include "forms/Application.h"

namespace forms::testing {

namespace {

int expected = 0;

class QtFrameCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    before_ = Application->ExceptionsPastQt();
    // Reset here so that one test's allowance does not carry over to the next.
    expected = 0;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const int past = Application->ExceptionsPastQt() - before_;
    EXPECT_EQ(past, expected) << "exceptions reached Qt's frames: some place Qt calls our code lacks Guard";
  }
  int before_ = 0;
};

}  // namespace

// The listener list takes ownership of the new object.
void InstallQtFrameCheck() { ::testing::UnitTest::GetInstance()->listeners().Append(new QtFrameCheck); }

void ExpectExceptionsPastQt(int n) { expected = n; }

}  // namespace forms::testing
