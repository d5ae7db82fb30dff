// The crash loop: a child process adds and edits records through the data layer
// (Append or Edit, a value, Post), telling the parent on a pipe what it is about to
// post and, once Post has returned, that it did; the parent kills it with SIGKILL at
// seeded random moments, hundreds of times. Afterwards the file passes integrity_check,
// every acknowledged record is there with its last acknowledged value (or with the value
// of a post that was under way when the kill came), and there is nothing else. Prints
// its counts.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "data/tests/Fixture.h"

namespace data::testing {
namespace {

constexpr int kRounds = 300;

// One message on the pipe, written whole (smaller than PIPE_BUF).
struct Message {
  char kind = 0;  // 'i': about to insert, 'e': about to edit, 'a': the post before returned
  char key[24] = {};
  char value[24] = {};
};

void Send(int fd, char kind, const std::string& key, const std::string& value) {
  Message m;
  m.kind = kind;
  std::strncpy(m.key, key.c_str(), sizeof m.key - 1);
  std::strncpy(m.value, value.c_str(), sizeof m.value - 1);
  if (::write(fd, &m, sizeof m) != sizeof m) ::_exit(3);
}

// The child: posts until it is killed. Exits (a failure) only when something throws.
[[noreturn]] void Writer(int fd, int round) {
  std::mt19937 random(static_cast<unsigned>(round) * 7919u + 1u);
  try {
    TTable table;
    table.SetDatabaseName("DB");
    table.SetTableName("Main.db");
    table.Open();
    for (int i = 0;; ++i) {
      const std::string value = std::to_string(round) + "-" + std::to_string(i);
      if (table.IsEmpty() || random() % 3 != 0) {
        Send(fd, 'i', "k" + value, value);
        table.Append();
        table.FieldByName("K")->SetAsString("k" + value);
      } else {
        table.MoveBy(static_cast<int>(random() % 7) - 3);
        Send(fd, 'e', table.FieldByName("K")->AsString(), value);
        table.Edit();
      }
      table.FieldByName("V")->SetAsString(value);
      table.Post();
      Send(fd, 'a', "", "");
    }
  } catch (...) {
  }
  ::_exit(1);
}

// What the parent knows of one key: its value as last acknowledged, and the values of
// posts that were under way when a kill came after it.
struct Known {
  bool acknowledged = false;
  std::string value;
  std::set<std::string> maybe;
};

class CrashLoopTest : public DataTest {};

TEST_F(CrashLoopTest, EveryAcknowledgedPostSurvivesHundredsOfKillsAtRandomMoments) {
  Exec("Main.db", "CREATE TABLE Main(K VARCHAR(20) NOT NULL PRIMARY KEY, V VARCHAR(20))");
  std::mt19937 random(20261218);
  std::map<std::string, Known> known;
  int acknowledged = 0, underWay = 0, killedBeforeAPost = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      Writer(fds[1], round);
    }
    ::close(fds[1]);
    // After a random number of acknowledgements (none: during the open), a random pause.
    const int wanted = static_cast<int>(random() % 6);
    const auto pause = std::chrono::microseconds(random() % 4000);
    Message m;
    std::optional<Message> intent;
    auto take = [&](const Message& got) {
      if (got.kind != 'a') {
        intent = got;
        return;
      }
      ASSERT_TRUE(intent) << "an acknowledgement without a post";
      Known& k = known[intent->key];
      k.acknowledged = true;
      k.value = intent->value;
      k.maybe.clear();
      intent.reset();
      ++acknowledged;
    };
    for (int got = 0; got < wanted && ::read(fds[0], &m, sizeof m) == sizeof m;) {
      take(m);
      if (m.kind == 'a') ++got;
    }
    std::this_thread::sleep_for(pause);
    ::kill(child, SIGKILL);
    while (::read(fds[0], &m, sizeof m) == sizeof m) take(m);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    if (intent) {
      known[intent->key].maybe.insert(intent->value);
      ++underWay;
    } else {
      ++killedBeforeAPost;
    }
  }
  engine::testing::SqlFile file(folder / "Main.db");
  EXPECT_EQ(file.IntegrityCheck(), "ok");
  std::set<std::string> present;
  int lost = 0;
  for (const Row& row : file.Rows("SELECT K, V FROM Main")) {
    const std::string key = *row[0], value = Text(row[1]);
    present.insert(key);
    const auto it = known.find(key);
    ASSERT_NE(it, known.end()) << "a record no one posted: " << key;
    const Known& k = it->second;
    EXPECT_TRUE((k.acknowledged && value == k.value) || k.maybe.count(value))
        << key << " holds " << value << ", acknowledged " << k.value;
  }
  for (const auto& [key, k] : known)
    if (k.acknowledged && !present.count(key)) ++lost, ADD_FAILURE() << "acknowledged record " << key << " lost";
  std::cout << "crash loop: " << kRounds << " kills (" << underWay << " with a post under way, " << killedBeforeAPost
            << " between posts or while opening), " << acknowledged << " acknowledged posts, " << present.size()
            << " records, " << lost << " lost, integrity " << file.IntegrityCheck() << std::endl;
  EXPECT_GE(acknowledged, kRounds);
}

}  // namespace
}  // namespace data::testing
