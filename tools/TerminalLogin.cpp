#include "tools/TerminalLogin.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace admin {

namespace {

// A prompt that cannot be shown is not worth stopping for: the read after it decides.
void Say(int tty, const std::string& text) {
  if (::write(tty, text.data(), text.size()) < 0) return;
}

// One line from the terminal with echo off; nothing when there is none or it ends.
std::optional<std::string> ReadHidden(int tty) {
  termios saved{};
  const bool terminal = ::tcgetattr(tty, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string line;
  char c = 0;
  bool ended = true;
  while (::read(tty, &c, 1) == 1) {
    if (c == '\n') {
      ended = false;
      break;
    }
    line += c;
  }
  if (terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
  Say(tty, "\n");
  if (ended) return std::nullopt;
  return line;
}

}  // namespace

engine::LoginPrompt TerminalLogin() {
  return [](const engine::LoginRequest& request) -> std::optional<engine::LoginAnswer> {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    if (!request.error.empty()) Say(tty, request.error + "\n");
    Say(tty, "Password for user " + request.user + " of database " + request.database + ": ");
    std::optional<std::string> password = ReadHidden(tty);
    ::close(tty);
    if (!password) return std::nullopt;
    return engine::LoginAnswer{request.user, std::move(*password)};
  };
}

}  // namespace admin
