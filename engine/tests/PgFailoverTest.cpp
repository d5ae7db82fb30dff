// A team's alias on a primary and its streaming standby (a service with libpq's host list
// and target_session_attrs=read-write): the primary stops, a post meanwhile fails as lost
// and is tried again, the standby is promoted, posts go on there with nothing acknowledged
// lost, and another user's idle connection finds the new primary by itself and hears
// writes again. The clusters are this test's own (failover_test.sh starts them and names
// them in DUOGRID_TEST_FAILOVER); without them it skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/PgConnection.h"
#include "engine/Record.h"
#include "engine/PgSchema.h"
#include "engine/tests/support/ScratchFolder.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

class PgFailover : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("DUOGRID_TEST_FAILOVER");
    if (!folder || !*folder) GTEST_SKIP() << "no primary and standby of the test's own: run it through ctest";
    clusters = folder;
    primary = clusters + "/primary";
    standby = clusters + "/standby";
    std::ofstream(scratch / "pg_service.conf") << "[team]\nhost=" << primary << "," << standby
                                               << "\ndbname=duogrid\nuser=duogrid\ntarget_session_attrs=read-write\n";
    ::setenv("PGSERVICEFILE", (scratch / "pg_service.conf").c_str(), 1);
    std::ofstream(scratch.configFile()) << "[DB]\nDRIVER = POSTGRES\nSERVICE = team\n"
                                        << "[Watcher]\nDRIVER = POSTGRES\nSERVICE = team\n";
    auto owner = PgConnection::Connect({{"host", primary}, {"dbname", "duogrid"}, {"user", "duogrid"}}, "Owner", {});
    owner->Exec("CREATE TABLE \"Main\" (\"M_Name\" varchar(30) PRIMARY KEY);" + NotifyTriggerSql("public", "Main"));
  }
  void TearDown() override { ::unsetenv("PGSERVICEFILE"); }

  void Server(const std::string& command, const std::string& folder) {
    const std::string line = std::string(std::getenv("DUOGRID_TEST_SERVER_SCRIPT")) + " " + command + " " + folder;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  }

  testing::ScratchFolder scratch;
  std::string clusters, primary, standby;
};

TEST_F(PgFailover, PostsGoOnOnThePromotedStandbyAndNothingAcknowledgedIsLost) {
  auto writer = Database::OpenAlias("DB").OpenTable("Main.db");
  auto watcher = Database::OpenAlias("Watcher").OpenTable("Main.db");  // another user's idle window
  std::vector<std::string> acknowledged;
  std::set<std::string> lostAcknowledgement;  // taken by the server although the post failed as lost
  // One click on the add button: true once the record is posted; a pending one is tried again.
  auto post = [&](const std::string& name) {
    try {
      writer->Insert({name});
      acknowledged.push_back(name);
      return true;
    } catch (const EngineError& e) {
      if (e.status() == Status::KeyViolation) {  // the try before was taken after all
        lostAcknowledgement.insert(name);
        return true;
      }
      EXPECT_EQ(e.status(), Status::ConnectionLost) << e.message();
      return false;
    }
  };
  auto postUntilTaken = [&](const std::string& name) {
    bool taken = false;
    WaitFor([&] { return taken = taken || post(name); }, 30000);
    return taken;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(post("before " + std::to_string(i)));
  ASSERT_TRUE(WaitFor([&] { return watcher->ChangeCounter() > 0; }, 10000)) << "the watcher hears the writer";

  Server("stop", primary);
  EXPECT_FALSE(post("pending")) << "no primary: the post fails as lost";
  Server("promote", standby);
  const auto promoted = Clock::now();
  ASSERT_TRUE(postUntilTaken("pending")) << "the pending record goes in on the new primary";
  const std::int64_t heard = watcher->ChangeCounter();
  const bool watcherBack = WaitFor([&] { return watcher->ChangeCounter() != heard; }, 10000);
  std::printf("the idle watcher was back %.1f s after the promotion\n",
              std::chrono::duration<double>(Clock::now() - promoted).count());
  EXPECT_TRUE(watcherBack);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(postUntilTaken("after " + std::to_string(i)));

  const std::int64_t before = watcher->ChangeCounter();
  writer->Insert({"last"});
  EXPECT_TRUE(WaitFor([&] { return watcher->ChangeCounter() > before; }, 10000)) << "the watcher listens again";

  auto reader = PgConnection::Connect({{"host", standby}, {"dbname", "duogrid"}, {"user", "duogrid"}}, "Reader", {});
  PgResult rows = reader->Exec("SELECT \"M_Name\" FROM \"Main\"");
  std::multiset<std::string> stored;
  for (int r = 0; r < rows.Rows(); ++r) stored.insert(rows.TextOr(r, 0));
  for (const std::string& name : acknowledged) EXPECT_EQ(stored.count(name), 1u) << name << " was acknowledged";
  EXPECT_EQ(stored.size(), acknowledged.size() + lostAcknowledgement.size() + 1) << "nothing else, nothing twice";
}

}  // namespace
}  // namespace engine
