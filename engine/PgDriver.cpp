#include "engine/PgDriver.h"

#include <map>
#include <mutex>

#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/PgConnection.h"
#include "engine/PgTable.h"

namespace engine {

namespace {

// The connections open now, by alias (upper case), with the settings each was made with.
// A connection lives while a table or a Database handle holds it.
struct Open {
  std::weak_ptr<PgConnection> connection;
  PgParameters parameters;
};
std::mutex openMutex;
std::map<std::string, Open> open;

}  // namespace

PgDriver::PgDriver(std::string alias, std::shared_ptr<PgConnection> connection)
    : alias_(std::move(alias)), connection_(std::move(connection)) {}

PgParameters PgParametersOf(const Alias& alias) {
  if (alias.params.count("PASSWORD")) throw errors::AliasPassword(alias.name);
  PgParameters parameters;
  for (const auto& [key, keyword] : kServerKeys)
    if (auto it = alias.params.find(key); it != alias.params.end() && !it->second.empty())
      parameters.emplace_back(keyword, it->second);
  return parameters;
}

std::shared_ptr<PgDriver> PgDriver::ForAlias(const Alias& alias, const LoginPrompt& prompt) {
  const PgParameters parameters = PgParametersOf(alias);
  const std::string id = UpperAscii(alias.name);
  {
    std::lock_guard<std::mutex> lock(openMutex);
    if (auto it = open.find(id); it != open.end() && it->second.parameters == parameters)
      if (auto connection = it->second.connection.lock()) return std::make_shared<PgDriver>(alias.name, connection);
  }
  // Not under the lock: the prompt may show a dialog for as long as the user takes.
  std::shared_ptr<PgConnection> connection = PgConnection::Connect(parameters, alias.name, prompt);
  std::lock_guard<std::mutex> lock(openMutex);
  open[id] = Open{connection, parameters};
  return std::make_shared<PgDriver>(alias.name, connection);
}

std::string PgDriver::Location() const { return connection_->Describe(); }
std::string PgDriver::User() const { return connection_->User(); }

std::unique_ptr<Table> PgDriver::OpenTable(const std::string& tableName, const OpenOptions& options) {
  if (tableName.empty()) throw errors::InvalidTableName(tableName);
  return PgTable::Open(connection_, connection_->Where(), tableName, options);
}

}  // namespace engine
