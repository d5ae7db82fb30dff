// The PostgreSQL driver's database: an alias with DRIVER = POSTGRES, reached with libpq
// through SERVICE (a section of libpq's service file) or HOST, PORT, DATABASE, USER and
// SSLMODE; whatever the alias leaves out, libpq's defaults and environment supply. No
// password is ever read from the alias: libpq's password file, or the login prompt.
// One connection per alias and process, shared by every table opened through it while
// any of them is open, so that a password is asked for once.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/AliasConfig.h"
#include "engine/Driver.h"
#include "engine/Login.h"

namespace engine {

class PgConnection;

// The libpq keywords and values of a server alias (never a password). Throws
// EngineError AliasPassword when it holds one.
std::vector<std::pair<std::string, std::string>> PgParametersOf(const Alias& alias);
// The keys of a server alias, in the order duogrid-admin writes them, and the libpq
// keyword each becomes.
struct ServerKey {
  const char* key;
  const char* keyword;
};
inline constexpr ServerKey kServerKeys[] = {{"SERVICE", "service"}, {"HOST", "host"}, {"PORT", "port"},
                                            {"DATABASE", "dbname"}, {"USER", "user"}, {"SSLMODE", "sslmode"}};

class PgDriver final : public Driver {
 public:
  // A driver on the open connection of this alias, or on a new one. Throws EngineError CannotConnect,
  // AliasPassword.
  static std::shared_ptr<PgDriver> ForAlias(const Alias& alias, const LoginPrompt& prompt);

  std::string Location() const override;
  std::string User() const override;
  std::unique_ptr<Table> OpenTable(const std::string& tableName, const OpenOptions& options) override;

  PgDriver(std::string alias, std::shared_ptr<PgConnection> connection);

 private:
  std::string alias_;
  std::shared_ptr<PgConnection> connection_;
};

}  // namespace engine
