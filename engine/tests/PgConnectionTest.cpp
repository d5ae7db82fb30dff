// The server connection's own ways: a statement that waits (for another session's lock,
// or for a slow answer) tells the thread's waiting notice between slices and ends it
// once; a notice that says stop cancels the statement; several statements sent in one
// pipeline answer in order, each in its own transaction or all in one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/PgConnection.h"
#include "engine/WaitNotice.h"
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

}  // namespace
}  // namespace engine
