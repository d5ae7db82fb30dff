// The login prompt of duogrid-admin: when a server wants a password that libpq cannot
// supply (no ~/.pgpass entry), it is asked on the terminal with echo off, as psql asks.
// Without a terminal there is no prompt, and the command fails with the server's refusal
// ("fe_sendauth: no password supplied"), never with a bare "Cannot connect".
#pragma once
#include "engine/Login.h"

namespace admin {

engine::LoginPrompt TerminalLogin();

}  // namespace admin
