#include "tools/TerminalLogin.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace admin {

namespace {

// A prompt that cannot be shown is not worth stopping for: the read after it decides.
void Say(int tty, const std::string& text) {
  if (::write(tty, text.data(), text.size()) < 0) return;
}

void Wipe(std::string& secret) { explicit_bzero(secret.data(), secret.size()); }

// One line from the terminal with echo off; nothing when there is none or it ends. The
// line grows in room reserved beforehand (also so that it is never kept inside the string
// object, where a move would leave a copy); a longer one moves to twice the room and
// the old room is wiped before it is freed, so no copy of the password stays behind.
std::optional<std::string> ReadHidden(int tty) {
  constexpr std::size_t kRoom = 256;
  termios saved{};
  const bool terminal = ::tcgetattr(tty, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string line;
  line.reserve(kRoom);
  char c = 0;
  bool ended = true;
  while (::read(tty, &c, 1) == 1) {
    if (c == '\n') {
      ended = false;
      break;
    }
    if (line.size() == line.capacity()) {
      std::string larger;
      larger.reserve(2 * line.capacity());
      larger.append(line);
      Wipe(line);
      line.swap(larger);
    }
    line += c;
  }
  explicit_bzero(&c, sizeof c);  // the password's last character when no newline ended it
  if (terminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
  Say(tty, "\n");
  if (ended) {
    Wipe(line);
    return std::nullopt;
  }
  return std::optional<std::string>(std::move(line));
}

}  // namespace

engine::LoginPrompt TerminalLogin() {
  // Without a terminal there is no prompt at all, so a refusal keeps the server's reason.
  if (const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC); tty < 0) return {};
  else ::close(tty);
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
