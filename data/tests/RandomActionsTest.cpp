// Random sequences of master and detail actions, checked after every step against a
// plain model of both tables and of the detail's range (the master's current name,
// compared without regard to case, as the detail's index compares).
#include <algorithm>
#include <cctype>
#include <random>

#include "data/tests/Fixture.h"

namespace data::testing {
namespace {

using Name = std::optional<std::string>;

// An in-memory double of both tables that the test changes in step with the real ones. New records
// go to the back and deletes close the gap, which keeps both vectors in rowid order. The detail's
// records are not stored but worked out from the current master's name, so a move or rename of the
// master needs no change to the lines. The index current stays within masters, and is 0 when there
// are none.
struct Model {
  std::vector<Name> masters;  // in rowid order, the master's default order
  int current = 0;
  struct Line {
    Name name;
    std::string info;
  };
  std::vector<Line> lines;  // in rowid order

  // An empty master table gives the same null as a record without a name, so in both cases the
  // detail shows the lines that have no name.
  Name CurrentName() const { return masters.empty() ? Name{} : masters[current]; }
  // Null matches only null, unlike "=" in SQL. The sizes are compared first because std::equal
  // takes the length from the first range alone.
  static bool SameName(const Name& a, const Name& b) {
    if (!a || !b) return !a && !b;
    return a->size() == b->size() && std::equal(a->begin(), a->end(), b->begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
  // The detail's records: those of the master's current name, in the index's order
  // (one name under NOCASE, so the rowid decides).
  std::vector<std::string> Shown() const {
    std::vector<std::string> infos;
    for (const Line& line : lines)
      if (SameName(line.name, CurrentName())) infos.push_back(line.info);
    return infos;
  }
};

// SetUp fills tables and model with the same records, the test body changes both step by step, and
// Check compares them through the table objects and through the stored rows.
class RandomActionsTest : public DataTest, public ::testing::WithParamInterface<unsigned> {
 public:
  void SetUp() override {
    // 'a' and 'A' are two masters that share one detail range, i0 and i2, because the detail's
    // index ignores case.
    Exec("Main.db", "CREATE TABLE Main(M_Name VARCHAR(4)); INSERT INTO Main VALUES('a'),('b'),('A')");
    Exec("Child.db",
         "CREATE TABLE Child(C_Name VARCHAR(4), C_Info VARCHAR(8));"
         "CREATE INDEX indC_Name ON Child(C_Name COLLATE NOCASE);"
         "INSERT INTO Child VALUES('a','i0'),('b','i1'),('A','i2'),(NULL,'i3')");
    model.masters = {"a", "b", "A"};
    model.lines = {{"a", "i0"}, {"b", "i1"}, {"A", "i2"}, {std::nullopt, "i3"}};
    for (auto* t : {&tblMain, &tblChild}) t->SetDatabaseName("DB");
    tblMain.SetName("tblMain"), tblChild.SetName("tblChild");
    tblMain.SetTableName("Main.db"), tblChild.SetTableName("Child.db");
    tblMain.Open(), tblChild.Open();
    // dsMain has no data set yet. The detail gets its range once the source is given the master
    // table below.
    tblChild.SetMasterSource(&dsMain);
    tblChild.SetMasterFields("M_Name");
    tblChild.SetIndexFieldNames("C_Name");
    dsMain.SetDataSet(&tblMain);
    dsChild.SetDataSet(&tblChild);
    // Window sizes vary with the seed, so that moves cross window edges in every way.
    gridMain.SetBufferCount(1 + static_cast<int>(GetParam() % 4)), gridChild.SetBufferCount(1 + static_cast<int>(GetParam() % 3));
    gridMain.SetDataSource(&dsMain), gridChild.SetDataSource(&dsChild);
  }

  // A failed assertion leaves only this method, so the caller's loop has to ask HasFatalFailure to
  // stop.
  void Check(const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(tblMain.State(), TDataSetState::dsBrowse);
    // AsValue keeps null apart from a text, which AsString could not show.
    ASSERT_EQ(tblMain.FieldByName("M_Name")->AsValue(), model.CurrentName());
    std::vector<Name> storedMasters;
    for (const Row& row : Rows("Main.db", "SELECT M_Name FROM Main ORDER BY rowid")) storedMasters.push_back(row[0]);
    ASSERT_EQ(storedMasters, model.masters);
    const auto storedLines = Rows("Child.db", "SELECT C_Name, C_Info FROM Child ORDER BY rowid");
    ASSERT_EQ(storedLines.size(), model.lines.size());
    for (std::size_t i = 0; i < storedLines.size(); ++i)
      ASSERT_EQ(storedLines[i], (Row{model.lines[i].name, model.lines[i].info})) << "line " << i;
    ASSERT_EQ(Column(tblChild, "C_Info"), model.Shown());
  }

  // Positions the detail on its k-th record and returns that record's info.
  std::string ChildAt(int k) {
    // Starting from the first record makes k a position in the range, wherever the detail stood
    // before. Callers compare the returned info with the model before they change the record.
    tblChild.First();
    tblChild.MoveBy(k);
    return tblChild.FieldByName("C_Info")->AsString();
  }

  Model model;
  TDataSource dsMain, dsChild;
  TTable tblMain, tblChild;
  RecordingLink gridMain, gridChild;
};

// Each case does one action on the tables and the same on the model, then breaks to reach Check.
// Cases that need a record use continue when there is none, which skips the check as nothing has
// changed.
TEST_P(RandomActionsTest, MasterAndDetailActionsKeepTablesAndRangeAsTheModelSays) {
  // The seed fixes the generator's numbers, but uniform_int_distribution may map them differently
  // in another standard library, so a failing sequence repeats only with the same one.
  std::mt19937 random(GetParam());
  const std::vector<Name> names = {"a", "A", "b", "c", std::nullopt};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto someName = [&] { return names[pick(static_cast<int>(names.size()))]; };
  // i0 to i3 are taken by SetUp. Every info is used once, so it identifies a single line when the
  // model deletes or edits by it.
  int nextInfo = 4;
  Check("start");
  for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
    const int masters = static_cast<int>(model.masters.size());
    std::string what;
    switch (pick(9)) {
      case 0: {
        const int distance = pick(5) - 2;
        what = "master MoveBy " + std::to_string(distance);
        tblMain.MoveBy(distance);
        // With three masters and current 2, a move by 2 gives 4 and is clamped to 2. Without
        // masters the upper bound would be -1, which std::clamp does not allow.
        if (masters) model.current = std::clamp(model.current + distance, 0, masters - 1);
        break;
      }
      case 1:
        what = "master First/Last";
        if (pick(2)) tblMain.First(), model.current = 0;
        else tblMain.Last(), model.current = std::max(masters - 1, 0);
        break;
      case 2: {
        const Name name = someName();
        what = "master add " + Text(name);
        tblMain.Append();
        // Null is assigned as an empty text and must be stored as null, since the model keeps it
        // as null.
        tblMain.FieldByName("M_Name")->SetAsString(name.value_or(""));
        tblMain.Post();
        model.masters.push_back(name);
        model.current = static_cast<int>(model.masters.size()) - 1;
        break;
      }
      case 3: {
        if (!masters) continue;
        const Name name = someName();
        what = "master rename to " + Text(name);
        tblMain.FieldByName("M_Name")->SetAsString(name.value_or(""));
        // The model changes before the post because the detail already follows the value typed.
        // The lines keep their old names, so they may drop out of the range.
        model.masters[model.current] = name;
        // Followed before the post already.
        ASSERT_EQ(Column(tblChild, "C_Info"), model.Shown()) << what << " before the post";
        tblMain.Post();
        break;
      }
      case 4:
        if (!masters) continue;
        what = "master delete";
        tblMain.Delete();
        model.masters.erase(model.masters.begin() + model.current);
        // The same index now means the next record. Deleting the last of three leaves two, so 2
        // becomes 1.
        model.current = std::min(model.current, std::max(static_cast<int>(model.masters.size()) - 1, 0));
        break;
      case 5: {
        const std::string info = "i" + std::to_string(nextInfo++);
        what = "detail add " + info;
        tblChild.Append();
        // C_Name is not set here: the table has to fill it from the master's current name, as the
        // model does below.
        tblChild.FieldByName("C_Info")->SetAsString(info);
        tblChild.Post();
        model.lines.push_back({model.CurrentName(), info});
        break;
      }
      case 6: {
        const auto shown = model.Shown();
        if (shown.empty()) continue;
        const int k = pick(static_cast<int>(shown.size()));
        what = "detail delete " + shown[k];
        ASSERT_EQ(ChildAt(k), shown[k]);
        tblChild.Delete();
        std::erase_if(model.lines, [&](const Model::Line& line) { return line.info == shown[k]; });
        break;
      }
      case 7: {
        const auto shown = model.Shown();
        if (shown.empty()) continue;
        const int k = pick(static_cast<int>(shown.size()));
        const std::string info = "i" + std::to_string(nextInfo++);
        what = "detail edit " + shown[k] + " to " + info;
        ASSERT_EQ(ChildAt(k), shown[k]);
        tblChild.FieldByName("C_Info")->SetAsString(info);
        if (pick(2)) {
          tblChild.Post();
        } else {
          // The edit must be stored even when the master is on its last record and cannot move.
          tblMain.MoveBy(1);  // the master's move posts it first
          if (masters) model.current = std::min(model.current + 1, masters - 1);
        }
        for (auto& line : model.lines)
          if (line.info == shown[k]) line.info = info;
        break;
      }
      case 8: {
        // A detail line added under a master record that is itself still new.
        const Name name = someName();
        const std::string info = "i" + std::to_string(nextInfo++);
        what = "detail " + info + " under a new master " + Text(name);
        tblMain.Append();
        if (name) tblMain.FieldByName("M_Name")->SetAsString(*name);
        // The master record is still unposted, so the new line has to take its name from the
        // pending value.
        tblChild.Append();
        tblChild.FieldByName("C_Info")->SetAsString(info);
        tblChild.Post();
        // The line stays in the model even if the master is cancelled below. That happens only for
        // a null name, so the line is then one without a name.
        model.lines.push_back({name, info});
        if (name) {
          tblMain.Post();
          model.masters.push_back(name);
          model.current = static_cast<int>(model.masters.size()) - 1;
        } else {
          tblMain.Cancel();  // back on the last record
          model.current = std::max(static_cast<int>(model.masters.size()) - 1, 0);
        }
        break;
      }
    }
    Check(std::to_string(step) + ": " + what);
  }
}

// The seed also sets the windows: 7 gives the master 1 + 7 % 4 = 4 rows and the detail 1 + 7 % 3 =
// 2.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomActionsTest, ::testing::Values(20261218u, 7u, 1234567u));

}  // namespace
}  // namespace data::testing
