/*
 * The hook lives in a function-local static, built empty on first use.
 */
#include "data/Login.h"

namespace data {

namespace {
LoginHook& Hook() {
  static LoginHook hook;
  return hook;
}
}  // namespace

void SetLoginHook(LoginHook hook) { Hook() = std::move(hook); }
const LoginHook& CurrentLoginHook() { return Hook(); }

}  // namespace data
