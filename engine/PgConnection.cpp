#include "engine/PgConnection.h"

#include <dlfcn.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "engine/ConnectionNotice.h"
#include "engine/Errors.h"
#include "engine/PgReconnect.h"
#include "engine/Sql.h"
#include "engine/Traffic.h"
#include "engine/WaitNotice.h"

namespace engine {

namespace {

// The libpq functions the driver calls.
#define DUOGRID_PQ_FUNCTIONS(F) \
  F(PQbackendPID) \
  F(PQcancel) \
  F(PQclear) \
  F(PQcmdTuples) \
  F(PQconnectStartParams) \
  F(PQconnectionNeedsPassword) \
  F(PQconnectionUsedPassword) \
  F(PQconsumeInput) \
  F(PQdb) \
  F(PQenterPipelineMode) \
  F(PQerrorMessage) \
  F(PQexec) \
  F(PQexitPipelineMode) \
  F(PQfinish) \
  F(PQflush) \
  F(PQfreeCancel) \
  F(PQfreemem) \
  F(PQgetCancel) \
  F(PQgetResult) \
  F(PQgetisnull) \
  F(PQgetlength) \
  F(PQgetvalue) \
  F(PQhost) \
  F(PQisBusy) \
  F(PQnfields) \
  F(PQnotifies) \
  F(PQntuples) \
  F(PQpipelineSync) \
  F(PQport) \
  F(PQputCopyData) \
  F(PQputCopyEnd) \
  F(PQreset) \
  F(PQresultErrorField) \
  F(PQresultStatus) \
  F(PQsendPrepare) \
  F(PQsendQuery) \
  F(PQsendQueryParams) \
  F(PQsendQueryPrepared) \
  F(PQsetErrorVerbosity) \
  F(PQsetnonblocking) \
  F(PQsocket) \
  F(PQstatus) \
  F(PQuser)

// libpq is loaded with the first server connection, not linked into the program: linked,
// it and the twenty libraries it needs (TLS, Kerberos, LDAP) were loaded and relocated at
// every start, on SQLite tables too (half the dynamic loader's work, 6 ms of a 45 ms start).
struct LibPq {
// Each pointer takes its type from the function's declaration in libpq-fe.h, so calls through it
// are type-checked like direct ones.
#define DUOGRID_PQ_FUNCTION(name) decltype(&::name) name = nullptr;
  DUOGRID_PQ_FUNCTIONS(DUOGRID_PQ_FUNCTION)
#undef DUOGRID_PQ_FUNCTION
  std::string error;  // why it could not be loaded; empty when it was
};

// Loaded once, by the first connection: every other call comes after one was made.
const LibPq& Pq() {
  // A local static is initialised once even if two threads connect at the same time; the second
  // waits for the first.
  static const LibPq pq = [] {
    LibPq loaded;
    // RTLD_NOW resolves the library's symbols here, so a broken installation is reported as a load
    // error rather than ending the process at a later call. RTLD_LOCAL keeps its symbols out of
    // the lookups of other libraries.
    void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      loaded.error = dlerror();
      return loaded;
    }
// A missing function does not end the loading: error names the last one missing, and Connect
// throws on a non-empty error before it calls through any of the pointers.
#define DUOGRID_PQ_FUNCTION(name) \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (loaded.name == nullptr) loaded.error = "libpq.so.5 has no " #name;
    DUOGRID_PQ_FUNCTIONS(DUOGRID_PQ_FUNCTION)
#undef DUOGRID_PQ_FUNCTION
    return loaded;  // the library stays loaded for the process
  }();
  return pq;
}

// The connection's cancel request, freed when neither the connection nor a request still
// being sent holds it.
std::shared_ptr<pg_cancel> CancelOf(pg_conn* conn) {
  pg_cancel* cancel = Pq().PQgetCancel(conn);
  if (!cancel) return nullptr;
  return std::shared_ptr<pg_cancel>(cancel, [](pg_cancel* c) { Pq().PQfreeCancel(c); });
}


// What a failed connection says: libpq's message without its generic hints (the lines
// that start with a tab: "Is the server running ...?"), and the server's SQLSTATE, which
// a verbose message names after the severity ("FATAL:  28P01: ...") and is taken out of
// it again, with the verbose LOCATION lines.
struct Refusal {
  std::string message;
  std::string sqlstate;
};

Refusal RefusalOf(const char* text) {
  Refusal refusal;
  std::istringstream lines(text ? text : "");
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '\t' || line.starts_with("LOCATION:")) continue;
    for (const char* severity : {"FATAL:  ", "ERROR:  ", "PANIC:  "}) {
      const std::size_t at = line.find(severity), code = at + std::strlen(severity);
      if (at == std::string::npos || line.compare(code + 5, 2, ": ") != 0) continue;
      if (!std::all_of(line.begin() + static_cast<long>(code), line.begin() + static_cast<long>(code) + 5,
                       [](unsigned char c) { return std::isdigit(c) || std::isupper(c); }))
        continue;
      if (refusal.sqlstate.empty()) refusal.sqlstate = line.substr(code, 5);
      line.erase(code, 7);
      break;
    }
    refusal.message += (refusal.message.empty() ? "" : "\n") + line;
  }
  return refusal;
}

// Connects (again) as a blocking connect does, with connect_timeout for each host of a
// list, and libpq's messages verbose meanwhile, so that a refusal names its SQLSTATE.
// The functions are passed in: a reconnecting thread may outlive the program's statics.
struct ResetCalls {
  decltype(&::PQsetErrorVerbosity) verbosity;
  decltype(&::PQreset) reset;
  decltype(&::PQstatus) status;
  decltype(&::PQerrorMessage) message;
};

bool Reset(pg_conn* conn, const ResetCalls& pq) {
  pq.verbosity(conn, PQERRORS_VERBOSE);
  pq.reset(conn);
  const bool made = pq.status(conn) == CONNECTION_OK;
  if (made) pq.verbosity(conn, PQERRORS_DEFAULT);
  return made;
}

ResetCalls Resetting() {
  return {Pq().PQsetErrorVerbosity, Pq().PQreset, Pq().PQstatus, Pq().PQerrorMessage};
}

// The bytes are zeroed before clear(), which sets the size to 0 and leaves the buffer's content. A
// plain memset could be dropped by the optimizer as a write nobody reads.
void Wipe(std::string& secret) {
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// libpq's keywords and values, NULL-terminated, pointing into `parameters` and `extra`.
struct Keywords {
  std::vector<const char*> keys, values;
  void Add(const std::string& key, const std::string& value) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  void End() {
    keys.push_back(nullptr);
    values.push_back(nullptr);
  }
};

std::string Find(const PgParameters& parameters, const std::string& key) {
  for (const auto& [k, v] : parameters)
    if (k == key) return v;
  return "";
}

// The settings with the user the login named, so that another connection (a reader in
// the background) logs in as the same user.
PgParameters WithUser(PgParameters parameters, const std::string& user) {
  // No user means that libpq chose its default, and it will choose the same way for the next
  // connection.
  if (user.empty()) return parameters;
  std::erase_if(parameters, [](const auto& p) { return p.first == "user"; });
  parameters.emplace_back("user", user);
  return parameters;
}

// One attempt; the password (if any) goes to libpq only, never into a text of ours.
pg_conn* Attempt(const PgParameters& parameters, const std::string& user, const std::string* password) {
  static const std::string kUser = "user", kPassword = "password", kEncoding = "client_encoding", kUtf8 = "UTF8",
                           kApplication = "fallback_application_name", kDuogrid = "duogrid",
                           kTimeout = "connect_timeout", kTen = "10";
  Keywords k;
  for (const auto& [key, value] : parameters)
    if (key != kUser && !value.empty()) k.Add(key, value);
  if (!user.empty()) k.Add(kUser, user);
  if (password) k.Add(kPassword, *password);
  k.Add(kEncoding, kUtf8);
  if (Find(parameters, kApplication).empty()) k.Add(kApplication, kDuogrid);
  if (Find(parameters, kTimeout).empty()) k.Add(kTimeout, kTen);  // never a window frozen for minutes
  k.End();
  // Started only to set the verbosity before the server answers; Reset connects. A
  // connection that is bad at once has settings libpq refused, and says which.
  pg_conn* conn = Pq().PQconnectStartParams(k.keys.data(), k.values.data(), 0);
  if (conn && Pq().PQstatus(conn) != CONNECTION_BAD) Reset(conn, Resetting());
  return conn;
}

}  // namespace

PgResult::~PgResult() {
  if (result_) Pq().PQclear(result_);
}

// The other side is left null, so that its destructor does not clear the result now held here.
PgResult& PgResult::operator=(PgResult&& other) noexcept {
  if (this != &other) {
    if (result_) Pq().PQclear(result_);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}

int PgResult::Rows() const { return result_ ? Pq().PQntuples(result_) : 0; }
int PgResult::Columns() const { return result_ ? Pq().PQnfields(result_) : 0; }
bool PgResult::IsNull(int row, int column) const { return Pq().PQgetisnull(result_, row, column) != 0; }

Value PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return std::string(Pq().PQgetvalue(result_, row, column), static_cast<std::size_t>(Pq().PQgetlength(result_, row, column)));
}

std::string PgResult::TextOr(int row, int column, const std::string& blank) const {
  return Text(row, column).value_or(blank);
}

// A blank reads as 0; a caller that has to tell the two apart asks IsNull first.
std::int64_t PgResult::Int64(int row, int column) const {
  return IsNull(row, column) ? 0 : std::strtoll(Pq().PQgetvalue(result_, row, column), nullptr, 10);
}

// The server writes a boolean in text format as "t" or "f"; a blank counts as false.
bool PgResult::Bool(int row, int column) const {
  return !IsNull(row, column) && Pq().PQgetvalue(result_, row, column)[0] == 't';
}

// libpq gives the number as text, "3" after an UPDATE of three rows, and empty text for a command
// that has no such count.
std::size_t PgResult::Affected() const {
  const char* n = Pq().PQcmdTuples(result_);
  return n && *n ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 0;
}

std::unique_ptr<PgConnection> PgConnection::Connect(const PgParameters& parameters, const std::string& database,
                                                    const LoginPrompt& prompt) {
  if (const std::string& error = Pq().error; !error.empty())
    throw errors::CannotConnect(database, "the PostgreSQL client library cannot be loaded: " + error);
  std::string user = Find(parameters, "user");
  std::string password;
  bool asked = false;
  for (;;) {
    pg_conn* conn = Attempt(parameters, user, asked ? &password : nullptr);
    Wipe(password);
    if (conn && Pq().PQstatus(conn) == CONNECTION_OK)
      return std::unique_ptr<PgConnection>(new PgConnection(conn, WithUser(parameters, user), database));
    const Refusal refusal = conn ? RefusalOf(Pq().PQerrorMessage(conn)) : Refusal{"Out of memory", ""};
    const std::string& error = refusal.message;
    // Asked for only when a password is what is wanted: none could be supplied, or the
    // one tried (typed, or the password file's) was wrong; any other refusal is final.
    const bool missing = conn && Pq().PQconnectionNeedsPassword(conn);
    const bool refused = refusal.sqlstate == "28P01";
    const bool wantsPassword = missing || refused;
    const std::string shownUser = !user.empty() ? user : conn && Pq().PQuser(conn) ? Pq().PQuser(conn) : "";
    Pq().PQfinish(conn);
    if (!prompt || !wantsPassword) throw errors::CannotConnect(database, error);
    std::optional<LoginAnswer> answer = prompt(LoginRequest{database, shownUser, refused ? error : ""});
    if (!answer) throw errors::CannotConnect(database, "");
    user = answer->user;
    password = std::move(answer->password);
    Wipe(answer->password);
    asked = true;
  }
}

PgConnection::PgConnection(pg_conn* conn, PgParameters parameters, std::string database)
    : conn_(conn), parameters_(std::move(parameters)), database_(std::move(database)), cancel_(CancelOf(conn)) {
  Pq().PQsetnonblocking(conn_, 1);  // a pipeline's sends never wait for its answers to be read
  Remember();
}

PgConnection::~PgConnection() {
  if (reconnect_) reconnect_.reset();  // frees the connection, now or once its attempt is over
  else Pq().PQfinish(conn_);
}

// Named apart on the server (pg_stat_activity), so that its work is told from the window's.
std::unique_ptr<PgConnection> PgConnection::Another() const {
  PgParameters parameters = parameters_;
  parameters.emplace_back("fallback_application_name", "duogrid background");
  return Connect(parameters, database_, {});
}

void PgConnection::Cancel() {
  std::shared_ptr<pg_cancel> cancel;
  {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    cancel = cancel_;
  }
  if (!cancel) return;
  std::thread([cancel] {
    char error[256];
    Pq().PQcancel(cancel.get(), error, sizeof error);
  }).detach();
}

void PgConnection::EnsureConnected() {
  if (!reconnect_) {
    if (Pq().PQstatus(conn_) == CONNECTION_OK) return;
    Lose();
  }
  toldLost_ = true;  // the call's own failure says so
  if (!reconnect_->Made() && !reconnect_->TryNow()) {
    const std::string error = reconnect_->LastError();
    PgFailure failure(error.empty() ? lostReason_ : error);
    failure.connectionLost = true;
    throw failure;
  }
  Adopt();
}

void PgConnection::Lose() {
  lostReason_ = RefusalOf(Pq().PQerrorMessage(conn_)).message;
  toldLost_ = false;
  const ResetCalls calls = Resetting();
  const auto finish = Pq().PQfinish;
  pg_conn* conn = conn_;
  reconnect_ = std::make_unique<PgReconnect>(
      [conn, calls]() -> std::optional<std::string> {
        if (Reset(conn, calls)) return std::nullopt;
        return RefusalOf(calls.message(conn)).message;
      },
      [conn, finish] { finish(conn); });
}

void PgConnection::Adopt() {
  reconnect_->Keep();
  reconnect_.reset();
  Pq().PQsetnonblocking(conn_, 1);
  Remember();  // a failover may have found another host
  ++generation_;  // the server forgot every prepared statement, LISTEN and SET
  lockTimeoutMs_ = -1;
  {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    cancel_ = CancelOf(conn_);
  }
  // What others wrote while it was down was not heard: every table reads again what it shows.
  for (auto& [key, heard] : heard_) ++heard.count;
  if (toldLost_) TellConnectionBack();
  toldLost_ = false;
  for (const auto& [channel, listeners] : channels_) Exec("LISTEN " + QuoteIdentifier(channel));
}

void PgConnection::Poll() {
  if (reconnect_) {
    if (reconnect_->Made()) {
      try {
        Adopt();
      } catch (const PgFailure&) {  // broken again at once: the next poll sees it
      }
    } else if (!toldLost_ && reconnect_->Failures() > 0) {
      toldLost_ = true;
      const std::string error = reconnect_->LastError();
      TellConnectionLost(errors::ConnectionLost(Where(), error.empty() ? lostReason_ : error));
    }
    return;
  }
  if (Pq().PQstatus(conn_) != CONNECTION_OK || Pq().PQconsumeInput(conn_) != 1) Lose();
}

bool PgConnection::Down() const { return reconnect_ != nullptr; }

std::string PgConnection::Where() const { return "Database: " + database_; }

void PgConnection::Fail(pg_result* result) {
  auto field = [result](int code) {
    const char* text = result ? Pq().PQresultErrorField(result, code) : nullptr;
    return std::string(text ? text : "");
  };
  std::string primary = field(PG_DIAG_MESSAGE_PRIMARY);
  PgFailure failure(primary.empty() ? RefusalOf(Pq().PQerrorMessage(conn_)).message : primary);
  failure.sqlstate = field(PG_DIAG_SQLSTATE);
  failure.detail = field(PG_DIAG_MESSAGE_DETAIL);
  failure.constraint = field(PG_DIAG_CONSTRAINT_NAME);
  failure.column = field(PG_DIAG_COLUMN_NAME);
  // 57P01..03: the server ends the session (shut down, terminated, restarting); 08: the link broke.
  failure.connectionLost = Pq().PQstatus(conn_) != CONNECTION_OK || failure.sqlstate.starts_with("57P") ||
                           failure.sqlstate.starts_with("08");
  Pq().PQclear(result);
  throw failure;
}

// Takes over the result, whichever way it ends. Null, which libpq returns when it could not even
// make a result, counts as a fatal error, and so does any status other than a finished command or
// a set of rows.
PgResult PgConnection::Check(pg_result* result) {
  const ExecStatusType status = result ? Pq().PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result);
  return PgResult(result);
}

namespace {
constexpr int kSliceMs = 20;  // how often a waiting window paints
constexpr auto kCancelAnswer = std::chrono::seconds(2);  // a server answers a cancel at once: none by then, the link is gone
}  // namespace

void PgConnection::AwaitAnswer() {
  Wait wait;
  std::optional<std::chrono::steady_clock::time_point> cancelled;
  bool cut = false;
  for (;;) {
    const int unsent = Pq().PQflush(conn_);  // 1: more to send once the socket takes it
    if (unsent < 0 || (unsent == 0 && !Pq().PQisBusy(conn_))) return;  // broken: PQgetResult says why
    pollfd socket{Pq().PQsocket(conn_), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    if (::poll(&socket, 1, kSliceMs) > 0 && (socket.revents & (POLLIN | POLLERR | POLLHUP)) &&
        Pq().PQconsumeInput(conn_) == 0)
      return;
    if (!wait.Slice() && !cancelled) {
      cancelled = std::chrono::steady_clock::now();
      Cancel();  // the server answers the statement with 57014, which ends the wait
    } else if (cancelled && !cut && std::chrono::steady_clock::now() - *cancelled > kCancelAnswer) {
      // No answer: the link has gone silent. Cut, the call fails as on a broken link, and
      // the connection is made again at the next call.
      cut = true;
      ::shutdown(Pq().PQsocket(conn_), SHUT_RDWR);
    }
  }
}

PgResult PgConnection::Answer() {
  CountTraffic(1, 1);  // what was sent: one query
  pg_result* last = nullptr;
  pg_result* failed = nullptr;
  for (;;) {
    AwaitAnswer();
    pg_result* result = Pq().PQgetResult(conn_);
    if (!result) break;
    const ExecStatusType status = Pq().PQresultStatus(result);
    if (failed) {
      Pq().PQclear(result);
    } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      failed = result;
    } else {
      Pq().PQclear(last);
      last = result;
    }
  }
  Wait::Ended();
  if (failed || !last) {
    Pq().PQclear(last);
    Fail(failed);
  }
  return PgResult(last);
}

void PgConnection::Discard(const std::string& sql) noexcept {
  if (reconnect_ || Pq().PQstatus(conn_) != CONNECTION_OK || !Pq().PQsendQuery(conn_, sql.c_str())) return;
  try {
    Answer();
  } catch (const PgFailure&) {
  }
}

PgResult PgConnection::Exec(const std::string& sql) {
  EnsureConnected();
  if (!Pq().PQsendQuery(conn_, sql.c_str())) Fail(nullptr);
  return Answer();
}

namespace {

// libpq sends a text parameter up to its first NUL: a value holding one would be cut.
std::vector<const char*> Texts(const std::vector<const Value*>& values) {
  // The pointers lead into the caller's values, which must stay unchanged until the statement has
  // been sent. A null pointer, for a blank or an absent value, is sent as NULL.
  std::vector<const char*> texts;
  texts.reserve(values.size());
  for (const Value* value : values) {
    if (value && *value && (*value)->find('\0') != std::string::npos) {
      PgFailure failure(errors::NulCharacterOnServer());
      failure.sqlstate = "22021";
      throw failure;
    }
    texts.push_back(value && *value ? (*value)->c_str() : nullptr);
  }
  return texts;
}

}  // namespace

PgResult PgConnection::Run(const std::string& sql, const std::vector<const Value*>& values,
                           const std::vector<unsigned>& types) {
  const std::vector<const char*> texts = Texts(values);
  EnsureConnected();
  std::vector<Oid> oids(types.begin(), types.end());
  oids.resize(values.size(), 0);
  if (!Pq().PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), oids.data(), texts.data(), nullptr,
                              nullptr, 0))
    Fail(nullptr);
  return Answer();
}

void PgConnection::CopyIn(const std::string& sql, const std::string& data) {
  EnsureConnected();
  // A bulk load for duogrid-admin, sent in blocking mode: its data need not wait in memory.
  struct Blocking {
    pg_conn* conn;
    explicit Blocking(pg_conn* c) : conn(c) { Pq().PQsetnonblocking(conn, 0); }
    ~Blocking() { Pq().PQsetnonblocking(conn, 1); }
  } blocking(conn_);
  pg_result* start = Pq().PQexec(conn_, sql.c_str());
  if (!start || Pq().PQresultStatus(start) != PGRES_COPY_IN) Fail(start);
  Pq().PQclear(start);
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk)
    if (Pq().PQputCopyData(conn_, data.data() + at, static_cast<int>(std::min(kChunk, data.size() - at))) != 1) break;
  Pq().PQputCopyEnd(conn_, nullptr);
  // The COPY's own outcome, then none: all are read before a failure is told, so that the
  // connection is ready for the next statement (a ROLLBACK after a refused row).
  pg_result* failed = nullptr;
  while (pg_result* result = Pq().PQgetResult(conn_)) {
    const ExecStatusType status = Pq().PQresultStatus(result);
    if (!failed && status != PGRES_COMMAND_OK) failed = result;
    else Pq().PQclear(result);
  }
  if (failed) Fail(failed);
}

// Escapes the characters that COPY's text format gives a meaning: a tab ends a field, a newline a
// row, and a backslash starts an escape. The value \N thus goes out as \\N and is not read as
// NULL. Delimiters between fields and rows are left to the caller.
void PgConnection::AppendCopyText(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// The counter runs on across reconnects, so two statements of one connection do not get the same
// name.
std::string PgConnection::NewStatementName() { return "duogrid_" + std::to_string(++names_); }

PgResult PgConnection::RunPrepared(Prepared& statement, const std::vector<const Value*>& values) {
  const std::vector<const char*> texts = Texts(values);
  EnsureConnected();
  if (statement.generation != generation_) return std::move(RunPipeline({{&statement, values}}).front());
  if (!Pq().PQsendQueryPrepared(conn_, statement.name.c_str(), static_cast<int>(values.size()), texts.data(), nullptr,
                                nullptr, 0))
    Fail(nullptr);
  return Answer();
}

std::vector<PgResult> PgConnection::RunPipeline(const std::vector<Step>& steps, bool oneTransaction) {
  std::vector<std::vector<const char*>> texts;
  for (const Step& step : steps) texts.push_back(Texts(step.values));  // refused before anything is sent
  EnsureConnected();
  if (!Pq().PQenterPipelineMode(conn_)) Fail(nullptr);
  // What the server answers, in order: a result for each prepare and each statement, and
  // a mark for each sync (the end of a transaction).
  enum class Answers { Prepare, Ran, Synced };
  std::vector<std::pair<Answers, std::size_t>> expected;
  bool sent = true;
  std::vector<const Prepared*> preparing;  // in this trip: a statement of two steps is prepared once
  for (std::size_t i = 0; i < steps.size() && sent; ++i) {
    Prepared& statement = *steps[i].statement;
    if (statement.generation != generation_ &&
        std::find(preparing.begin(), preparing.end(), &statement) == preparing.end()) {
      preparing.push_back(&statement);
      if (statement.name.empty()) statement.name = NewStatementName();
      std::vector<Oid> oids(statement.types.begin(), statement.types.end());
      sent = Pq().PQsendPrepare(conn_, statement.name.c_str(), statement.sql.c_str(), static_cast<int>(oids.size()),
                                oids.empty() ? nullptr : oids.data());
      expected.emplace_back(Answers::Prepare, i);
    }
    sent = sent && Pq().PQsendQueryPrepared(conn_, statement.name.c_str(), static_cast<int>(texts[i].size()),
                                            texts[i].data(), nullptr, nullptr, 0);
    expected.emplace_back(Answers::Ran, i);
    if (!oneTransaction || i + 1 == steps.size()) {
      sent = sent && Pq().PQpipelineSync(conn_);
      expected.emplace_back(Answers::Synced, i);
    }
  }
  if (!sent) Fail(nullptr);  // broken while sending: the connection is reset at the next call
  CountTraffic(steps.size(), 1);
  std::vector<PgResult> results(steps.size());
  std::optional<PgFailure> failure;
  for (const auto& [answer, i] : expected) {
    AwaitAnswer();
    pg_result* result = Pq().PQgetResult(conn_);
    if (!result) break;  // broken: nothing more comes
    const ExecStatusType status = Pq().PQresultStatus(result);
    const bool ok = answer == Answers::Synced ? status == PGRES_PIPELINE_SYNC
                                              : status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && !failure && status != PGRES_PIPELINE_ABORTED) {
      try {
        Fail(result);
      } catch (const PgFailure& f) {
        failure = f;
      }
    } else if (ok && answer == Answers::Ran) {
      results[i] = PgResult(result);
    } else {
      if (ok && answer == Answers::Prepare) steps[i].statement->generation = generation_;
      Pq().PQclear(result);
    }
    if (answer != Answers::Synced) Pq().PQclear(Pq().PQgetResult(conn_));  // the end of this statement's results
  }
  Wait::Ended();
  if (!Pq().PQexitPipelineMode(conn_) && !failure) Fail(nullptr);
  if (failure) throw *failure;
  return results;
}

void PgConnection::Forget(const Prepared& statement) noexcept {
  if (statement.generation != generation_) return;
  Discard("DEALLOCATE " + QuoteIdentifier(statement.name));
}

void PgConnection::Listen(const std::string& channel, const std::string& payload) {
  // One LISTEN serves all payloads of a channel. It runs before the counts change, so a failure
  // leaves them as they were. Two listeners with different payloads make 2 in channels_ and 1 each
  // in heard_.
  if (channels_.find(channel) == channels_.end()) Exec("LISTEN " + QuoteIdentifier(channel));
  ++channels_[channel];
  ++heard_[{channel, payload}].listeners;
}

void PgConnection::Unlisten(const std::string& channel, const std::string& payload) noexcept {
  if (auto h = heard_.find({channel, payload}); h != heard_.end() && --h->second.listeners == 0) heard_.erase(h);
  auto c = channels_.find(channel);
  if (c == channels_.end() || --c->second > 0) return;
  channels_.erase(c);
  if (reconnect_ || Pq().PQstatus(conn_) != CONNECTION_OK) return;
  // Those received before the UNLISTEN takes effect would stay in the client library.
  TakeNotifications();
  Discard("UNLISTEN " + QuoteIdentifier(channel));
  TakeNotifications();
}

void PgConnection::TakeNotifications() {
  if (reconnect_ || Pq().PQstatus(conn_) != CONNECTION_OK || Pq().PQconsumeInput(conn_) != 1) return;
  const int self = Pq().PQbackendPID(conn_);
  while (PGnotify* n = Pq().PQnotifies(conn_)) {
    if (n->be_pid != self)
      if (auto it = heard_.find({n->relname, n->extra ? n->extra : ""}); it != heard_.end()) ++it->second.count;
    Pq().PQfreemem(n);
  }
}

std::uint64_t PgConnection::Notified(const std::string& channel, const std::string& payload) {
  Poll();
  TakeNotifications();
  auto it = heard_.find({channel, payload});
  return it == heard_.end() ? 0 : it->second.count;
}

void PgConnection::SetLockTimeout(int milliseconds) {
  if (milliseconds == lockTimeoutMs_) return;
  Exec("SET lock_timeout = " + std::to_string(milliseconds));  // a number: nothing to quote
  // Remembered only once the server has accepted it, so a SET that failed is sent again next time.
  lockTimeoutMs_ = milliseconds;
}

std::string PgConnection::User() const { return user_; }
std::string PgConnection::Describe() const { return location_; }

void PgConnection::Remember() {
  user_ = Pq().PQuser(conn_) ? Pq().PQuser(conn_) : "";
  const char* host = Pq().PQhost(conn_);
  const char* port = Pq().PQport(conn_);
  std::string where = host && *host == '/' ? std::string("the socket in ") + host : std::string("host ") + (host ? host : "");
  location_ = std::string("database ") + (Pq().PQdb(conn_) ? Pq().PQdb(conn_) : "") + " on " + where +
              (port && *port ? " port " + std::string(port) : "") + " as user " + user_;
}

}  // namespace engine
