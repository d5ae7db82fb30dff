// The data layer's login hook: what opening a table asks when its database's server wants
// a password that the server's client library cannot supply (no password file entry).
// The forms layer installs its "Database Login" dialog here; without a hook, opening
// fails with the server's refusal. The data layer keeps no password: the answer goes
// straight to the engine, which wipes its copy once the connection is made.
#pragma once
#include "engine/Login.h"

namespace data {

using LoginRequest = engine::LoginRequest;  // the database (alias), the user, the server's last refusal
using LoginAnswer = engine::LoginAnswer;
using LoginHook = engine::LoginPrompt;

void SetLoginHook(LoginHook hook);  // an empty hook removes it
const LoginHook& CurrentLoginHook();

}  // namespace data
