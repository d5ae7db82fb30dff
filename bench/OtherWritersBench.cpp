#include "bench/OtherWritersBench.h"

#include <QApplication>
#include <QThread>
#include <random>

#include "bench/ChildProcess.h"
#include "bench/OurWindow.h"
#include "bench/Registration.h"
#include "bench/Samples.h"
#include "bench/TableFile.h"
#include "ui/Unit1.h"

namespace bench {

namespace {

// Runs the event loop until the master grid's second row shows `name` (true) or five
// seconds passed (false).
bool WaitUntilShown(TForm1& f, const QString& name, bool shown) {
  const auto deadline = Samples::Clock::now() + std::chrono::seconds(5);
  while (Samples::Clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if ((f.dbGrdMain->CellText(1, 0) == name) == shown) return true;
    QThread::usleep(200);
  }
  return false;
}

// The record sorts right after the first master, the current one, so that it shows in
// the second row without the current record moving. The time includes starting sqlite3.
void OtherProcessPostShows(benchmark::State& state, const Fixture& fixture) {
  fixture.Restore();
  {
    OurWindow w;
    Samples samples;
    bool allShown = true;
    int n = 0;
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> phase(0, 249);
    for (auto _ : state) {
      const std::string name = fixture.firstMaster + " other " + std::to_string(++n);
      const std::string sql = "INSERT INTO Main(M_Name) VALUES ('" + name + "')";
      const auto start = Samples::Clock::now();
      const ChildResult posted = RunChild({"sqlite3", (fixture.folder / "Main.db").string(), sql});
      const bool shown = posted.exitCode == 0 && WaitUntilShown(w.form(), QString::fromStdString(name), true);
      const auto elapsed = Samples::Clock::now() - start;
      samples.Add(elapsed);
      state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
      allShown = allShown && shown;
      state.PauseTiming();
      TableFile(fixture.folder / "Main.db").Text("DELETE FROM Main WHERE M_Name = '" + name + "'");
      WaitUntilShown(w.form(), QString::fromStdString(name), false);
      // The next post comes at any moment of the watch's interval, not right after a tick.
      const auto pause = Samples::Clock::now() + std::chrono::milliseconds(phase(random));
      while (Samples::Clock::now() < pause) QApplication::processEvents(QEventLoop::AllEvents, 5);
      state.ResumeTiming();
    }
    samples.Report(state);
    Require(state, allShown, "another process's record did not show within five seconds");
  }
  fixture.Restore();
}

}  // namespace

void RegisterOtherWriters() {
  if (!BenchServer().empty()) return;  // the other process is sqlite3
  RegisterForSizes("ours/OtherProcessPostShows", OtherProcessPostShows, Times(20));
}

}  // namespace bench
