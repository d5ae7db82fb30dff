// Fails every test during which an exception travelled through Qt's own frames (caught
// only by the application's last safety net): our code must catch where Qt calls it.
// A test that provokes such an exception on purpose says so first.
#pragma once

namespace forms::testing {

void InstallQtFrameCheck();          // once, in the test main, after the application exists
void ExpectExceptionsPastQt(int n);  // the running test provokes n such exceptions
}  // namespace forms::testing
