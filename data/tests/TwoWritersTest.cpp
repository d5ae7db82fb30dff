// Two writers: two processes doing thousands of seeded random actions through the data
// layer on the same records (moves, the change watch's check, edits, inserts, deletes),
// each logging what it posted and what was refused. Every value ever stored is unique,
// so the logs say exactly what happened to each record: the acknowledged edits of a
// record must form one chain from its first value to what the file holds (two edits
// from the same value would be an overwrite of a change not seen), every acknowledged
// record is there unless an acknowledged delete took it, and every refusal names a
// change or delete the other writer made. The writers take turns chosen by a seed, so
// they meet alike on every run. Prints its counts.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "data/tests/Fixture.h"
#include "engine/Status.h"

namespace data::testing {
namespace {

constexpr int kActions = 2000;  // per writer
constexpr int kSeeded = 12;     // records both start on

// One line of a writer's log: what it did and the values involved.
struct Entry {
  char what;         // I insert, E edit, D delete, C refused: changed, G refused: gone, B refused: busy
  std::string key, base, value;
};

class Writer {
 public:
  Writer(int id, const std::filesystem::path& log) : id_(id), random_(20261218u + static_cast<unsigned>(id)), log_(log) {
    link_.SetBufferCount(5);
    table_.SetName("tbl" + std::to_string(id));
    table_.SetDatabaseName("DB");
    table_.SetTableName("Main.db");
    source_.SetDataSet(&table_);
    link_.SetDataSource(&source_);
    table_.Open();
  }

  // One action each time the parent hands over the turn (a byte on `go`), answered with
  // a byte on `done`: the parent's seeded choice of turns makes the writers meet at the
  // same moments on every run and on every machine, however busy.
  void Run(int go, int done) {
    for (int n = 0; n < kActions; ++n) {
      char turn;
      if (::read(go, &turn, 1) != 1) return;
      const auto pick = random_() % 20;
      if (pick < 1) table_.CheckForChanges();
      else if (pick < 6) table_.MoveBy(static_cast<int>(random_() % 9) - 4);
      else if (pick < 7) random_() % 2 ? table_.First() : table_.Last();
      else if (pick < 16) Post('E', n);
      else if (pick < 18) Post('I', n);  // as many inserts as deletes: the writers stay on a few records
      else Post('D', n);
      log_.flush();
      if (::write(done, &turn, 1) != 1) return;
    }
  }

 private:
  std::string Value(int n) const { return "w" + std::to_string(id_) + "-" + std::to_string(n); }
  std::string Field(const char* name) { return table_.FieldByName(name)->AsString(); }

  // The base is what the window shows: the record as the writer last saw it.
  void Post(char what, int n) {
    if (what != 'I' && table_.IsEmpty()) return;
    // New keys fall among the others' records, not after them.
    const std::string key = what == 'I' ? "s" + std::to_string(random_() % kSeeded) + Value(n) : Field("K");
    const std::string base = what == 'I' ? "" : Field("V");
    try {
      if (what == 'D') {
        table_.Delete();
      } else {
        if (what == 'I') {
          table_.Append();
          table_.FieldByName("K")->SetAsString(key);
        }
        table_.FieldByName("V")->SetAsString(Value(n));
        table_.Post();
      }
      log_ << what << ' ' << key << ' ' << (base.empty() ? "-" : base) << ' ' << Value(n) << '\n';
    } catch (const EDBEngineError& error) {
      const auto status = static_cast<engine::Status>(error.ErrorCode());
      const char refused = status == engine::Status::RecordChanged   ? 'C'
                           : status == engine::Status::RecordDeleted ? 'G'
                           : status == engine::Status::Locked        ? 'B'
                                                                     : '?';
      log_ << refused << ' ' << key << ' ' << base << ' ' << Value(n) << '\n';
      if (refused == '?') throw;
      table_.Cancel();  // the refused record is read again
    }
  }

  int id_;
  std::mt19937 random_;
  std::ofstream log_;
  TTable table_;
  TDataSource source_;
  RecordingLink link_;
};

std::vector<Entry> ReadLog(const std::filesystem::path& file) {
  std::vector<Entry> entries;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Entry e;
    words >> e.what >> e.key >> e.base >> e.value;
    entries.push_back(e);
  }
  return entries;
}

class TwoWritersTest : public DataTest {};

TEST_F(TwoWritersTest, NoAcknowledgedRecordIsLostAndNoChangeIsOverwrittenUnseen) {
  // In WAL mode already, as the program leaves a table it opened: two processes turning
  // a file into WAL mode at the same moment can find it locked.
  std::string seed = "PRAGMA journal_mode=WAL; CREATE TABLE Main(K VARCHAR(20) NOT NULL PRIMARY KEY, V VARCHAR(20));";
  for (int i = 0; i < kSeeded; ++i)
    seed += "INSERT INTO Main VALUES('s" + std::to_string(i) + "', 's" + std::to_string(i) + "');";
  Exec("Main.db", seed);
  // Each writer gets its turns on a pipe of its own and answers on another.
  int go[2][2], done[2][2];
  std::vector<pid_t> children;
  for (int id = 1; id <= 2; ++id) {
    ASSERT_EQ(::pipe(go[id - 1]), 0);
    ASSERT_EQ(::pipe(done[id - 1]), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      int code = 1;
      try {
        Writer writer(id, folder / ("writer" + std::to_string(id) + ".log"));
        writer.Run(go[id - 1][0], done[id - 1][1]);
        code = 0;
      } catch (const std::exception& e) {
        std::cerr << "writer " << id << ": " << e.what() << std::endl;
      }
      ::_exit(code);
    }
    children.push_back(child);
    ::close(go[id - 1][0]);
    ::close(done[id - 1][1]);
  }
  // Turns in seeded bursts of one to four actions, until both writers are through.
  std::mt19937 turns(7u);
  int left[2] = {kActions, kActions};
  bool answering = true;
  while (answering && (left[0] > 0 || left[1] > 0)) {
    int w = static_cast<int>(turns() % 2);
    if (left[w] == 0) w = 1 - w;
    for (int burst = 1 + static_cast<int>(turns() % 4); burst > 0 && left[w] > 0 && answering; --burst, --left[w]) {
      char turn = 't';
      answering = ::write(go[w][1], &turn, 1) == 1 && ::read(done[w][0], &turn, 1) == 1;
    }
  }
  for (int w = 0; w < 2; ++w) ::close(go[w][1]), ::close(done[w][0]);
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed, status " << status;
  }
  ASSERT_TRUE(answering) << "a writer stopped answering";

  // Per key: its first value, the acknowledged edits (base -> value), an acknowledged delete.
  struct History {
    std::string first;
    std::map<std::string, std::string> next;  // base -> value; a second edit from one base is an overwrite
    std::optional<std::string> deletedAt;     // the value the delete saw
  };
  std::map<std::string, History> records;
  for (int i = 0; i < kSeeded; ++i) records["s" + std::to_string(i)].first = "s" + std::to_string(i);
  std::vector<Entry> refusals;
  std::map<char, int> counts;
  int overwrites = 0;
  for (int id = 1; id <= 2; ++id) {
    for (const Entry& e : ReadLog(folder / ("writer" + std::to_string(id) + ".log"))) {
      ++counts[e.what];
      History& h = records[e.key];
      if (e.what == 'I') h.first = e.value;
      else if (e.what == 'D') h.deletedAt = e.base;
      else if (e.what == 'E' && !h.next.emplace(e.base, e.value).second) ++overwrites;
      else if (e.what == 'C' || e.what == 'G') refusals.push_back(e);
      else if (e.what == '?') ADD_FAILURE() << "a refusal with another message: " << e.key;
    }
  }
  EXPECT_EQ(overwrites, 0) << "two acknowledged edits from the same value";

  std::map<std::string, std::string> stored;
  for (const Row& row : Rows("Main.db", "SELECT K, V FROM Main")) stored[*row[0]] = Text(row[1]);
  int lost = 0, silent = 0;
  for (const auto& [key, h] : records) {
    // Walk the chain of acknowledged edits from the first value.
    std::string value = h.first;
    std::size_t steps = 0;
    for (auto it = h.next.find(value); it != h.next.end(); it = h.next.find(value)) value = it->second, ++steps;
    if (steps != h.next.size()) ++silent, ADD_FAILURE() << key << ": an edit from a value no chain reaches";
    const auto found = stored.find(key);
    if (h.deletedAt) {
      EXPECT_EQ(*h.deletedAt, value) << key << ": deleted from another value than its last";
      EXPECT_EQ(found, stored.end()) << key << ": deleted, yet there";
    } else if (found == stored.end()) {
      ++lost, ADD_FAILURE() << key << " lost";
    } else if (found->second != value) {
      ++silent, ADD_FAILURE() << key << " holds " << found->second << ", its last acknowledged value is " << value;
    }
  }
  for (const auto& [key, value] : stored) EXPECT_TRUE(records.count(key)) << "a record no one posted: " << key;
  // A refusal says another writer changed or deleted what the writer saw. (A deleted
  // record can be refused as changed: SQLite gives its rowid, the record's identity, to
  // the next insert when it was the last one.)
  for (const Entry& e : refusals) {
    const History& h = records[e.key];
    if (e.what == 'C') {
      EXPECT_TRUE(h.next.count(e.base) || h.deletedAt) << e.key << ": refused as changed, but no one changed " << e.base;
    } else {
      EXPECT_TRUE(h.deletedAt) << e.key << ": refused as deleted, but no one deleted it";
    }
  }
  EXPECT_EQ(engine::testing::SqlFile(folder / "Main.db").IntegrityCheck(), "ok");
  std::cout << "two writers: " << 2 * kActions << " actions, " << counts['I'] << " inserts, " << counts['E']
            << " edits and " << counts['D'] << " deletes acknowledged, " << counts['C'] << " refused as changed, "
            << counts['G'] << " as deleted, " << counts['B'] << " as busy; " << lost << " lost, " << overwrites + silent
            << " silent overwrites" << std::endl;
  EXPECT_GT(counts['C'] + counts['G'], 10) << "the writers hardly met";
}

}  // namespace
}  // namespace data::testing
