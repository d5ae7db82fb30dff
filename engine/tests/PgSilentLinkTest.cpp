// A stop said during a wait on a link that has gone silent (nothing crosses, the server's
// answer to a cancel never comes): the call still ends, a couple of seconds later, failing
// as on a broken link, so that a window closed then ends. Over a TCP relay to the test
// server that is frozen with SIGSTOP.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "engine/PgConnection.h"
#include "engine/WaitNotice.h"

namespace engine {
namespace {

TEST(PgSilentLinkTest, AStopDuringAWaitEndsTheCallThoughTheServerNeverAnswers) {
  const char* host = std::getenv("DUOGRID_TEST_PGHOST");
  if (!host) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
  FILE* relay = popen(("exec python3 " DUOGRID_SILENT_LINK " '" + std::string(host) + "'").c_str(), "r");
  ASSERT_NE(relay, nullptr);
  int pid = 0, port = 0;
  ASSERT_EQ(std::fscanf(relay, "%d %d", &pid, &port), 2);
  auto connection = PgConnection::Connect(
      {{"host", "127.0.0.1"}, {"port", std::to_string(port)}, {"dbname", "duogrid"}, {"user", "duogrid"}}, "DB", {});
  connection->Exec("SELECT 1");
  ::kill(pid, SIGSTOP);  // the link goes silent
  std::optional<PgFailure> failed;
  auto call = std::async(std::launch::async, [&] {
    int asked = 0;
    SetWaitNotice({[&] { return ++asked < 3; }, [] {}});  // the window is closed during the wait
    try {
      connection->Exec("SELECT 1");
    } catch (const PgFailure& failure) {
      failed = failure;
    }
    SetWaitNotice({});
  });
  const bool ended = call.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::kill(pid, SIGKILL);  // frees a call still stuck
  ::kill(pid, SIGCONT);
  call.wait();
  pclose(relay);
  ASSERT_TRUE(ended) << "the call still waited 10 s after the stop";
  ASSERT_TRUE(failed.has_value()) << "a call given up reported success";
  EXPECT_TRUE(failed->connectionLost) << failed->what();
}

}  // namespace
}  // namespace engine
