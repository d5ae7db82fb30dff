// The login prompt of duogrid-admin: when a server wants a password that libpq cannot
// supply (no ~/.pgpass entry), it is asked on the terminal with echo off, as psql asks.
// Without a terminal nothing is asked, and the command fails with the server's refusal.
#pragma once
#include "engine/Login.h"

namespace admin {

engine::LoginPrompt TerminalLogin();

}  // namespace admin
