// Hostile input at the program level. Values another tool wrote (quotes, SQL, format
// directives, NUL, invalid UTF-8, control characters, blobs, 1 MB of text): the window
// starts without a box, shows every record once in its order, the detail follows each
// name, and what the user did not edit stays byte for byte as it was. Broken files and
// settings (empty, garbage, cut short, a folder where a file belongs, an unreadable
// alias file): one clear box, a window that works, the files untouched. Prints its counts.
#include <QLineEdit>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "ProgramFixture.h"
#include "data/Field.h"
#include "forms/Application.h"
#include "data/Table.h"

namespace program::testing {
namespace {

using Texts = std::vector<std::string>;

// SQL expressions, as another tool writes them.
struct Hostile {
  const char* what;
  const char* sql;
};
const Hostile kHostile[] = {
    {"quotes", "'O''Brien \"the\" `x`'"},
    {"SQL", "'''; DROP TABLE Main; --'"},
    {"format directives", "'%n%s%x%p'"},
    {"NUL inside", "CAST(x'41004200' AS TEXT)"},
    {"invalid UTF-8", "CAST(x'C328FFFE41' AS TEXT)"},
    {"control characters", "'tab' || char(9) || 'nl' || char(10) || 'cr' || char(13)"},
    {"empty text", "''"},
    {"blob", "x'00FF10'"},
    {"another blob", "x'0102'"},
    {"1 MB of text", "replace(hex(zeroblob(524288)), '0', 'x')"},
};
constexpr int kHostileCount = static_cast<int>(std::size(kHostile));

class HostileInputTest : public ProgramTest {
 public:
  // Each hostile value as a name (with a note and two lines of its own) and as a note
  // and a line under the plain name "plain".
  void MakeHostileTables() {
    // Plain names around them, more than a grid shows, so that walking reads past each.
    std::string main = "CREATE TABLE Main (M_Name VARCHAR(30) NOT NULL PRIMARY KEY, Note TEXT);"
                       "INSERT INTO Main VALUES ('plain', 'plain note');"
                       "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
                       " INSERT INTO Main SELECT 'name ' || i, 'filler' FROM n;";
    std::string child = kChildSchema;
    for (int i = 0; i < kHostileCount; ++i) {
      const std::string n = std::to_string(i), value = kHostile[i].sql;
      if (std::string(kHostile[i].what) != "1 MB of text")  // a key of 1 MB is not a name
        main += "INSERT INTO Main VALUES (" + value + ", 'note " + n + "');";
      child += "INSERT INTO Child VALUES (" + value + ", 'line " + n + "a'), (" + value + ", 'line " + n + "b');"
               "INSERT INTO Child VALUES ('plain', " + value + ");";
    }
    MakeTables(main, child);
  }
  // Every field of every record as SQLite holds it: storage class and bytes.
  std::vector<Row> Bytes(const std::string& file, const std::string& table) {
    return Rows(file, "SELECT rowid, typeof(" + std::string(table == "Main" ? "M_Name" : "C_Name") + "), hex(" +
                          (table == "Main" ? "M_Name), typeof(Note), hex(Note)" : "C_Name), typeof(C_Info), hex(C_Info)") +
                          " FROM " + table + " ORDER BY rowid");
  }
};

TEST_F(HostileInputTest, ValuesAnotherToolWroteAreShownAndLeftByteForByteAsTheyWere) {
  MakeHostileTables();
  const std::vector<Row> mainBefore = Bytes("Main.db", "Main"), childBefore = Bytes("Child.db", "Child");
  StartProgram();
  EXPECT_TRUE(startupBoxes.empty());

  // Down through every master, each once, in the table's order; the detail follows each.
  const std::vector<Row> order = Rows("Main.db", "SELECT M_Name FROM Main ORDER BY M_Name");
  std::vector<std::string> walked;
  int detailsShown = 0;
  Key(Form1->dbGrdMain, Qt::Key_Home, Qt::ControlModifier);
  for (std::size_t i = 0; i < order.size() + 2 && walked.size() < order.size(); ++i) {
    walked.push_back(Form1->tblMain->FieldByName("M_Name")->AsString());
    const std::string note = Form1->tblMain->FieldByName("Note")->AsString();
    if (note.rfind("note ", 0) == 0) {
      const std::string n = note.substr(5);
      if (std::string(kHostile[std::stoi(n)].what).find("blob") == std::string::npos) {  // no text to range on
        EXPECT_EQ(GridColumn(Form1->dbGrdChild, 1), (Texts{"line " + n + "a", "line " + n + "b"}))
            << kHostile[std::stoi(n)].what;
        ++detailsShown;
      }
    } else if (note == "plain note") {  // each hostile value as a line: walked in the detail grid
      std::vector<Row> infos;
      for (int line = 0; line < kHostileCount; ++line) {
        infos.push_back({Form1->tblChild->FieldByName("C_Info")->AsValue()});
        Key(Form1->dbGrdChild, Qt::Key_Down);
      }
      Key(Form1->dbGrdChild, Qt::Key_Escape);
      EXPECT_EQ(infos, Rows("Child.db", "SELECT C_Info FROM Child WHERE C_Name = 'plain' ORDER BY rowid"));
    }
    Key(Form1->dbGrdMain, Qt::Key_Down);
  }
  std::vector<std::string> expected;
  for (const Row& row : order) expected.push_back(row[0].value_or(""));
  EXPECT_EQ(walked, expected) << "every master once, in order";
  Key(Form1->dbGrdMain, Qt::Key_Escape);  // Down past the last record started a new one

  // The user edits the note of each hostile master, and a line of "plain": the names,
  // the other notes and lines stay as they were, byte for byte.
  Key(Form1->dbGrdMain, Qt::Key_Home, Qt::ControlModifier);
  Key(Form1->dbGrdMain, Qt::Key_Right);
  int edited = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Key(Form1->dbGrdMain, Qt::Key_F2);
    QLineEdit* editor = Form1->dbGrdMain->InplaceEditor();
    editor->selectAll();
    Type(editor, "edited");
    Key(editor, Qt::Key_Return);
    ++edited;
    Key(Form1->dbGrdMain, Qt::Key_Down);
  }
  Key(Form1->dbGrdMain, Qt::Key_Escape);
  EXPECT_EQ(Rows("Main.db", "SELECT count(*) FROM Main WHERE Note = 'edited'"), (std::vector<Row>{{std::to_string(edited)}}));
  std::vector<Row> mainAfter = Bytes("Main.db", "Main");
  for (Row& row : mainAfter) row.resize(3);  // the notes were edited
  std::vector<Row> mainNamesBefore = mainBefore;
  for (Row& row : mainNamesBefore) row.resize(3);
  EXPECT_EQ(mainAfter, mainNamesBefore) << "every name as it was";
  EXPECT_EQ(Bytes("Child.db", "Child"), childBefore) << "no line was edited";
  std::cout << "hostile input: " << kHostileCount << " kinds of value, " << walked.size() << " masters walked, "
            << detailsShown << " details followed, " << edited << " notes edited beside them, every other value "
            << "byte for byte as it was" << std::endl;
}

// A file or setting broken by another tool or a crash of the disk: one box at start-up
// that says what is wrong, a window that works for the rest, and nothing written to
// any file. `break` damages the demo tables (or the alias file) after they are made.
struct Broken {
  const char* what;
  std::function<void(ProgramTest&)> breakIt;
  const char* box;     // how the one box at start-up begins
  const char* broken;  // what was broken, within the scratch folder: it must stay as it is
};

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << bytes;
}

class BrokenFilesTest : public ProgramTest {};

TEST_F(BrokenFilesTest, EndInOneClearBoxAndAWindowThatWorksWithNothingWritten) {
  const Broken cases[] = {
      {"an empty master file", [](ProgramTest& t) { Write(t.folder / "Main.db", ""); },
       "The file holds no table named Main", "DB/Main.db"},
      {"garbage in the detail file", [](ProgramTest& t) { Write(t.folder / "Child.db", std::string(5000, '\x5a') + "junk"); },
       "The table's file is not a database", "DB/Child.db"},
      {"a master file cut short",
       [](ProgramTest& t) {
         const auto file = t.folder / "Main.db";
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
       },
       "The table's file is damaged", "DB/Main.db"},
      {"a folder in the detail file's place",
       [](ProgramTest& t) {
         std::filesystem::remove(t.folder / "Child.db");
         std::filesystem::create_directory(t.folder / "Child.db");
       },
       "Cannot open the table\nTable: Child.db\nIt is a folder", "DB/Child.db"},
      {"an alias file that cannot be read as settings",
       [](ProgramTest& t) { Write(t.scratch.configFile(), "[DB\nDRIVER = SQLITE\n"); },
       "An error occurred while attempting to initialize the database engine (error $2101)", "engine.conf"},
      {"an alias whose folder is a file",
       [](ProgramTest& t) {
         Write(t.scratch / "file", "x");
         Write(t.scratch.configFile(), "[DB]\nDRIVER = SQLITE\nPATH = " + (t.scratch / "file").string() + "\n");
       },
       "The folder of the alias does not exist", "file"},
  };
  std::size_t boxes = 0;
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    delete Form1;
    Form1 = nullptr;
    for (const char* file : {"Main.db", "Child.db"}) std::filesystem::remove_all(folder / file);
    std::ofstream(scratch.configFile()) << "[DB]\nDRIVER = SQLITE\nPATH = " << folder.string() << "\n";
    // Pages enough that cutting the file in half cuts into the table's own.
    MakeTables(std::string(kMainSchema) +
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                   " INSERT INTO Main SELECT 'name ' || i FROM n;",
               kChildSchema);
    c.breakIt(*this);
    const std::filesystem::path broken = scratch / c.broken;
    const std::string before = std::filesystem::is_directory(broken) ? "<folder>" : FileBytes(broken);

    StartProgram();
    ASSERT_EQ(startupBoxes.size(), 1u);
    EXPECT_EQ(startupBoxes[0].text.rfind(c.box, 0), 0u) << startupBoxes[0].text;
    // The window answers: the buttons and keys do what they can and say what they cannot.
    for (forms::TButton* button : {Form1->btnAddM_Name, Form1->btnAddC_Info})
      boxes += ClickAndCollectErrors(button).size();
    Key(Form1->dbGrdMain, Qt::Key_Down);
    Key(Form1->dbGrdMain, Qt::Key_Escape);
    EXPECT_EQ(forms::Application->ExceptionsPastQt(), 0);
    delete Form1;
    Form1 = nullptr;
    EXPECT_EQ(std::filesystem::is_directory(broken) ? "<folder>" : FileBytes(broken), before) << c.broken;
    if (std::filesystem::is_directory(broken)) {
      EXPECT_TRUE(std::filesystem::is_empty(broken));
    }
    boxes += 1;
  }
  std::cout << "broken files: " << std::size(cases) << " cases, " << boxes << " boxes, 0 crashes, every broken file "
            << "left as it was" << std::endl;
}

}  // namespace
}  // namespace program::testing
