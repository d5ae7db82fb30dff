// How the engine asks for a password that a server wants and its client library cannot
// supply: a prompt the layer above hands in (the data layer's login hook, which the forms
// layer fills with its dialog). The engine keeps no password: it passes the answer to the
// connection, wipes its copy, and asks again only while the server refuses it.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace engine {

struct LoginRequest {
  std::string database;  // the alias, as the program names it ("DB")
  std::string user;      // from the alias, or the client library's default
  std::string error;     // the server's message about the password last tried; empty the first time
};

struct LoginAnswer {
  std::string user;
  std::string password;
};

// Nothing: the user cancelled, and opening fails with "Cannot connect to database '%s'".
using LoginPrompt = std::function<std::optional<LoginAnswer>(const LoginRequest&)>;

}  // namespace engine
