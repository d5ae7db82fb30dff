// One libpq connection to a PostgreSQL server, shared by the tables of one database:
// statements with bound parameters only (text format; a type is given where the server
// could not infer it), prepared statements by generated names, and the notifications the
// server sends. A failed call throws PgFailure with the server's SQLSTATE and message; the
// caller turns it into an EngineError with PgErrors.h.
// A connection found broken (by a call, or by Poll while idle: its socket closed) is made
// again in the background (PgReconnect, with growing pauses; another server may stand
// behind the same address: a standby, a pooler), and adopted at the next call or poll:
// statements prepared before are prepared again, LISTENs renewed, and every payload
// listened for counts one notification, since what others wrote meanwhile went unheard.
// A call while it is down waits for one attempt, then fails as lost. The thread's
// connection notice hears of a break that one attempt did not mend, and of its end.
// While it is down only the reconnecting thread touches the libpq connection.
// Every statement is sent and its answer awaited on the socket in short slices, telling
// the waiting notice (WaitNotice.h) once the wait is noticeable; a notice that says stop
// cancels the statement, which then fails with the server's 57014. Several statements
// can go in one round trip (RunPipeline).
//   up -> down [a call or Poll finds it broken] -> up [an attempt made it; the next call or Poll adopts it]
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Login.h"
#include "engine/Values.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace engine {

class PgReconnect;

// What the server (or libpq) said about a failed call.
struct PgFailure : std::runtime_error {
  explicit PgFailure(const std::string& message) : std::runtime_error(message) {}
  std::string sqlstate;    // "23505"; empty when the call never reached the server
  std::string detail;      // the server's DETAIL line, if any
  std::string constraint;  // the constraint a 23xxx names
  std::string column;      // the column a 23502 names
  bool connectionLost = false;
};

// The rows of one statement's result, every value as text.
class PgResult {
 public:
  explicit PgResult(pg_result* result = nullptr) : result_(result) {}
  ~PgResult();
  PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  PgResult& operator=(PgResult&& other) noexcept;

  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int column) const;
  Value Text(int row, int column) const;
  std::string TextOr(int row, int column, const std::string& blank = "") const;
  std::int64_t Int64(int row, int column) const;
  bool Bool(int row, int column) const;  // the server's "t"
  std::size_t Affected() const;          // rows an INSERT/UPDATE/DELETE touched

 private:
  pg_result* result_;
};

using PgParameters = std::vector<std::pair<std::string, std::string>>;  // libpq keyword, value

// The values of a statement as Run and RunPipeline take them, pointing into `values`.
inline std::vector<const Value*> Pointers(const Values& values) {
  std::vector<const Value*> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(&v);
  return out;
}

class PgConnection {
 public:
  // Connects with libpq's keywords (service, host, port, dbname, user, sslmode): its own
  // defaults, service file and password file apply. When the server asks for a password
  // that libpq cannot supply, or refuses the one tried (28P01), asks `prompt` (if any);
  // any other refusal is final. Throws EngineError CannotConnect with the server's reason.
  static std::unique_ptr<PgConnection> Connect(const PgParameters& parameters, const std::string& database,
                                               const LoginPrompt& prompt);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // A statement without parameters, or several separated by ";". Throws PgFailure.
  PgResult Exec(const std::string& sql);
  // One statement with $1..$n bound to `values` (blank: NULL), and typed where types[i] != 0.
  PgResult Run(const std::string& sql, const std::vector<const Value*>& values, const std::vector<unsigned>& types = {});

  // COPY ... FROM STDIN with `data` in COPY's text format (rows ending in "\n", fields
  // apart by tabs; see CopyText). Throws PgFailure.
  void CopyIn(const std::string& sql, const std::string& data);
  // A value as COPY's text format writes it (backslash, tab, newline and return escaped).
  static void AppendCopyText(std::string& out, std::string_view value);

  // Prepares once per connection (again after a reset) and runs by name.
  struct Prepared {
    std::string name;
    std::string sql;
    std::vector<unsigned> types;
    std::uint64_t generation = 0;  // the connection's generation it was prepared in; 0: not yet
  };
  PgResult RunPrepared(Prepared& statement, const std::vector<const Value*>& values);

  // Statements sent together and answered in order, in one round trip (libpq's pipeline
  // mode; a statement not yet prepared is prepared in the same trip). Each is a
  // transaction of its own, or, with `oneTransaction`, all of them are one: done together
  // or not at all. Throws the first step's PgFailure once every answer is read; the steps
  // after a failed one in the same transaction are not run.
  struct Step {
    Prepared* statement;
    std::vector<const Value*> values;
  };
  std::vector<PgResult> RunPipeline(const std::vector<Step>& steps, bool oneTransaction = false);
  void Forget(const Prepared& statement) noexcept;  // DEALLOCATE, when it was prepared
  std::string NewStatementName();

  // LISTEN on a channel (again after a reset) for the notifications with this payload;
  // each Listen is undone by one Unlisten. Only payloads listened for are counted, and one
  // no longer listened for is forgotten (the channel too, UNLISTEN, when it has none
  // left), so what is kept stays that of the open tables however long the connection lives.
  void Listen(const std::string& channel, const std::string& payload);
  void Unlisten(const std::string& channel, const std::string& payload) noexcept;
  // How many notifications with this payload have come from other sessions since it was
  // first listened for, read without waiting.
  std::uint64_t Notified(const std::string& channel, const std::string& payload);

  // Reads what the server sent, without waiting: a broken connection starts being made
  // again, one made again is adopted. Never throws; calls no statement while up.
  void Poll();
  bool Down() const;  // broken and not yet made again
  std::string Where() const;  // "Database: DB", for messages

  // Another connection with the same settings, as the user this one logged in as, and no
  // prompt (for a reader in the background, and named so on the server: application
  // "duogrid background"): it fails where the server wants a password that was typed in.
  std::unique_ptr<PgConnection> Another() const;
  // Asks the server to stop the statement running now; safe from any thread, and never
  // waits (the request is sent on a thread of its own: over a link gone silent it would
  // wait for ever).
  void Cancel();

  // How long a statement waits for another session's lock before it fails with 55P03.
  void SetLockTimeout(int milliseconds);

  // "database D on host H as user U" (no password) and U, as of the last time it was made.
  std::string Describe() const;
  std::string User() const;

 private:
  PgConnection(pg_conn* conn, PgParameters parameters, std::string database);
  void EnsureConnected();
  void Lose();   // found broken: attempts begin in the background
  void Adopt();  // made again
  void Remember();  // the user and place now: libpq's own are not read while a reset runs
  [[noreturn]] void Fail(pg_result* result);
  PgResult Check(pg_result* result);
  void AwaitAnswer();   // until a result can be read without blocking
  PgResult Answer();    // every result of what was sent: the last, or the first failure
  void Discard(const std::string& sql) noexcept;  // runs it, whatever it answers

  pg_conn* conn_;
  std::uint64_t generation_ = 1;  // grows with every reset: prepared statements are gone then
  std::uint64_t names_ = 0;
  int lockTimeoutMs_ = -1;  // as last set on the server; -1: the server's default
  PgParameters parameters_;  // as given, with the user that logged in: never a password
  std::string database_;
  void TakeNotifications();  // counts those the client library has received, and frees them
  std::map<std::string, std::size_t> channels_;  // channel -> Listen calls not yet undone
  struct Heard {
    std::size_t listeners = 0;
    std::uint64_t count = 0;
  };
  std::map<std::pair<std::string, std::string>, Heard> heard_;  // (channel, payload)
  std::mutex cancelMutex_;
  std::shared_ptr<pg_cancel> cancel_;  // shared with a request still being sent
  std::unique_ptr<PgReconnect> reconnect_;  // while down
  std::string lostReason_;  // libpq's message when it broke
  std::string user_, location_;
  bool toldLost_ = false;   // this break was told: by the connection notice, or a call's failure
};

}  // namespace engine
