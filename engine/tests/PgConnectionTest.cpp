// The server connection's own ways: a statement that waits (for another session's lock,
// or for a slow answer) tells the thread's waiting notice between slices and ends it
// once; a notice that says stop cancels the statement; several statements sent in one
// pipeline answer in order, each in its own transaction or all in one; a connection the
// server ends while it is idle is made again in the background, and one that cannot be
// made at once is told lost once, fails calls clearly, and is told back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <thread>

#include "engine/ConnectionNotice.h"
#include "engine/PgConnection.h"
#include "engine/Record.h"
#include "engine/PgSchema.h"
#include "engine/PgTable.h"
#include "engine/Sql.h"
#include "engine/WaitNotice.h"
#include "engine/tests/TestUtil.h"
#include "engine/tests/support/TestDatabase.h"

namespace engine {
namespace {

class PgConnectionTest : public testing::OnServer {
 protected:
  void SetUp() override {
    OnServer::SetUp();
    if (!db) return;
    db->Exec("", "CREATE TABLE \"T\" (a integer PRIMARY KEY)");
    connection = PgConnection::Connect({{"host", std::getenv("DUOGRID_TEST_PGHOST")}, {"dbname", "duogrid"},
                                        {"user", "duogrid"}},
                                       "DB", {});
    SetWaitNotice({[this] {
                     ++waiting;
                     return !stopAt || waiting < stopAt;
                   },
                   [this] { ++ended; }});
  }
  void TearDown() override { SetWaitNotice({}); }

  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (const auto& row : db->Rows("", "SELECT a FROM \"T\" ORDER BY a")) out.push_back(*row[0]);
    return out;
  }
  // What a call fails with: its SQLSTATE and message; "" when it does not fail.
  static std::string FailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const PgFailure& f) {
      return f.sqlstate + " " + f.what();
    }
    return "";
  }

  std::unique_ptr<PgConnection> connection;
  int waiting = 0, ended = 0;
  int stopAt = 0;  // the notice call that says stop; 0: never
};

TEST_F(PgConnectionTest, AWaitForALockOrASlowAnswerTellsTheNoticeBetweenSlicesAndEndsItOnce) {
  db->Exec("", "BEGIN; LOCK TABLE \"T\" IN ACCESS EXCLUSIVE MODE");
  connection->SetLockTimeout(300);
  struct Case {
    const char* sql;
    const char* failure;  // SQLSTATE
  } cases[] = {{"SELECT count(*) FROM \"T\"", "55P03"}, {"SELECT pg_sleep(0.3)", ""}};
  for (const Case& c : cases) {
    waiting = ended = 0;
    const std::string failure = FailureOf([&] { connection->Exec(c.sql); });
    EXPECT_EQ(failure.substr(0, 5), c.failure) << c.sql;
    EXPECT_GT(waiting, 5) << c.sql << ": the notice is told between slices, not once";
    EXPECT_EQ(ended, 1) << c.sql;
  }
  // A statement prepared in the same trip (a pipeline), and one prepared before.
  PgConnection::Prepared insert{"", "INSERT INTO \"T\" VALUES (1)", {}, 0};
  for (const char* how : {"prepared in the trip", "prepared before"}) {
    waiting = ended = 0;
    EXPECT_EQ(FailureOf([&] { connection->RunPrepared(insert, {}); }).substr(0, 5), "55P03") << how;
    EXPECT_GT(waiting, 5) << how;
    EXPECT_EQ(ended, 1) << how;
  }
  waiting = ended = 0;
  connection->Exec("SELECT 1");
  EXPECT_EQ(waiting + ended, 0) << "a quick answer tells nothing";
  db->Exec("", "COMMIT");
}

TEST_F(PgConnectionTest, ANoticeThatSaysStopCancelsTheStatementAndTheConnectionGoesOn) {
  db->Exec("", "BEGIN; LOCK TABLE \"T\" IN ACCESS EXCLUSIVE MODE");
  connection->SetLockTimeout(0);                    // waits for ever for the lock...
  connection->Exec("SET statement_timeout = 20000");  // ...but not past the test's own time
  stopAt = 3;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureOf([&] { connection->Exec("INSERT INTO \"T\" VALUES (1)"); }),
            "57014 canceling statement due to user request");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ended, 1);
  db->Exec("", "COMMIT");
  stopAt = 0;
  connection->Exec("INSERT INTO \"T\" VALUES (2)");
  EXPECT_EQ(Stored(), std::vector<std::string>{"2"}) << "the cancelled insert wrote nothing";
}

TEST_F(PgConnectionTest, APipelineAnswersInOrderAndPreparesInTheSameTrip) {
  PgConnection::Prepared insert{"", "INSERT INTO \"T\" VALUES ($1) RETURNING a * 10", {}, 0};
  PgConnection::Prepared count{"", "SELECT count(*) FROM \"T\"", {}, 0};
  const Value one = "1", two = "2";
  std::vector<PgResult> results = connection->RunPipeline({{&insert, {&one}}, {&insert, {&two}}, {&count, {}}});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Text(0, 0), "10");
  EXPECT_EQ(results[1].Text(0, 0), "20");
  EXPECT_EQ(results[2].Int64(0, 0), 2) << "a later statement sees the earlier ones' work";
  EXPECT_NE(insert.generation, 0u);
  EXPECT_NE(count.generation, 0u);
  EXPECT_EQ(connection->Exec("SELECT count(*) FROM pg_prepared_statements").Int64(0, 0), 2)
      << "each prepared once";
  EXPECT_EQ(connection->RunPrepared(count, {}).Int64(0, 0), 2) << "and used again by name";
}

TEST_F(PgConnectionTest, AFailedStepFailsThePipelineAndUndoesOnlyItsOwnTransaction) {
  PgConnection::Prepared insert{"", "INSERT INTO \"T\" VALUES ($1::integer)", {}, 0};
  struct Case {
    bool oneTransaction;
    std::vector<std::string> values;  // "1" is stored before each case
    std::vector<std::string> stored;
  } cases[] = {
      {false, {"2", "1", "3"}, {"1", "2", "3"}},  // the duplicate fails alone
      {true, {"2", "1", "3"}, {"1"}},            // all or nothing
  };
  for (const Case& c : cases) {
    db->Exec("", "TRUNCATE \"T\"; INSERT INTO \"T\" VALUES (1)");
    std::vector<Value> values(c.values.begin(), c.values.end());
    std::vector<PgConnection::Step> steps;
    for (const Value& v : values) steps.push_back({&insert, {&v}});
    EXPECT_EQ(FailureOf([&] { connection->RunPipeline(steps, c.oneTransaction); }).substr(0, 5), "23505")
        << c.oneTransaction;
    EXPECT_EQ(Stored(), c.stored) << c.oneTransaction;
  }
  // A value the server would cut is refused before anything is sent.
  const Value three = "3", cut = std::string("4\0", 2);
  EXPECT_EQ(FailureOf([&] { connection->RunPipeline({{&insert, {&three}}, {&insert, {&cut}}}); }).substr(0, 5), "22021");
  EXPECT_EQ(Stored(), std::vector<std::string>{"1"});
  connection->RunPipeline({{&insert, {&three}}});
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1", "3"})) << "the connection goes on after a failed pipeline";
}

// A pipeline on a connection the server ended reports the loss, and the next call makes it again.
TEST_F(PgConnectionTest, APipelineOnALostConnectionFailsAsLostAndTheNextCallReconnects) {
  PgConnection::Prepared count{"", "SELECT count(*) FROM \"T\"", {}, 0};
  connection->RunPipeline({{&count, {}}});
  const std::string pid = connection->Exec("SELECT pg_backend_pid()").TextOr(0, 0);
  db->Exec("", "SELECT pg_terminate_backend(" + pid + ")");
  bool lost = false;
  try {
    connection->RunPipeline({{&count, {}}, {&count, {}}});
  } catch (const PgFailure& f) {
    lost = f.connectionLost;
  }
  EXPECT_TRUE(lost);
  std::vector<PgResult> again = connection->RunPipeline({{&count, {}}, {&count, {}}});
  EXPECT_EQ(again[1].Int64(0, 0), 0);
}

// A role of the test's own, whose logins the test can refuse for a while (NOLOGIN): the
// server stays up for the other tests, and the connection cannot be made again.
class PgConnectionLife : public testing::OnServer {
 protected:
  void SetUp() override {
    OnServer::SetUp();
    if (!db) return;
    role = db->schema() + "_role";
    const std::string schema = QuoteIdentifier(db->schema()), r = QuoteIdentifier(role);
    db->Exec("", "CREATE ROLE " + r + " LOGIN; GRANT USAGE ON SCHEMA " + schema + " TO " + r +
                     "; CREATE TABLE \"T\" (a text PRIMARY KEY); CREATE TABLE \"Polled\" (a text PRIMARY KEY);"
                     "GRANT ALL ON \"T\", \"Polled\" TO " + r + ";" + NotifyTriggerSql(db->schema(), "T"));
    connection = PgConnection::Connect({{"host", std::getenv("DUOGRID_TEST_PGHOST")}, {"dbname", "duogrid"},
                                        {"user", role}},
                                       "DB", {});
    table = PgTable::Open(connection, connection->Where(), "T.db", {});
    polled = PgTable::Open(connection, connection->Where(), "Polled.db", {});
    SetConnectionNotice({[this](const EngineError& e) { told.push_back("lost: " + e.context().back()); },
                         [this] { told.push_back("back"); }});
  }
  void TearDown() override {
    SetConnectionNotice({});
    if (!db) return;
    polled.reset();
    table.reset();
    connection.reset();
    db->Exec("", "ALTER ROLE " + QuoteIdentifier(role) + " LOGIN");
    Terminate();
    db->Exec("", "DROP OWNED BY " + QuoteIdentifier(role) + "; DROP ROLE " + QuoteIdentifier(role));
  }
  void Terminate() {
    db->Rows("", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {role});
  }
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  }

  std::string role;
  std::shared_ptr<PgConnection> connection;
  std::unique_ptr<PgTable> table, polled;
  std::vector<std::string> told;
};

TEST_F(PgConnectionLife, AnIdleConnectionTheServerEndedIsMadeAgainWithoutACallAndTablesReadAgain) {
  const std::int64_t counter = table->ChangeCounter();
  table->Insert({"before"});
  Terminate();
  db->Exec("", "INSERT INTO \"T\" VALUES ('unheard')");  // while no connection listens
  EXPECT_TRUE(WaitFor([&] { return table->ChangeCounter() == counter + 1; })) << "no call, only polls";
  EXPECT_FALSE(connection->Down());
  EXPECT_TRUE(told.empty()) << "mended by the first attempt: nothing to tell";
  table->Insert({"after"});  // prepared again on the new connection
  db->Exec("", "INSERT INTO \"T\" VALUES ('heard')");
  EXPECT_TRUE(WaitFor([&] { return table->ChangeCounter() == counter + 2; })) << "listening again";
}

TEST_F(PgConnectionLife, ABreakThatLastsIsToldOnceFailsCallsAsLostAndIsToldBackWhenMended) {
  const std::int64_t counter = table->ChangeCounter();
  db->Exec("", "ALTER ROLE " + QuoteIdentifier(role) + " NOLOGIN");
  Terminate();
  ASSERT_TRUE(WaitFor([&] {
    table->ChangeCounter();
    return !told.empty();
  }));
  EXPECT_TRUE(connection->Down());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("is not permitted to log in"), std::string::npos) << told[0] << ": the server's reason";
  const std::int64_t polledWhileDown = polled->ChangeCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(polled->ChangeCounter(), polledWhileDown) << "a polled table does not read again while down";
  EXPECT_EQ(table->ChangeCounter(), counter);

  EngineError lost = testing::ErrorOf([&] { table->Insert({"while down"}); });
  EXPECT_EQ(lost.status(), Status::ConnectionLost);
  EXPECT_EQ(lost.message(), "The connection to the database server was lost");
  EXPECT_EQ(lost.context().front(), "Database: DB");
  EXPECT_EQ(told.size(), 1u) << "told once";

  db->Exec("", "ALTER ROLE " + QuoteIdentifier(role) + " LOGIN");
  EXPECT_TRUE(WaitFor([&] { return table->ChangeCounter() == counter + 1; })) << "made again in the background";
  EXPECT_EQ(told, (std::vector<std::string>{told[0], "back"}));
  table->Insert({"after"});
  EXPECT_EQ(db->Rows("", "SELECT a FROM \"T\""), (std::vector<testing::Row>{{"after"}}));
}

}  // namespace
}  // namespace engine
