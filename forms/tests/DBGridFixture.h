// What the grid tests share: small SQLite tables made in a temporary folder with the C
// API, read back the same way, and a shown, active window holding a grid bound to one
// of them (plus an edit to move the focus to), driven with real key and mouse events.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "forms/DBGrid.h"
#include "engine/tests/support/RowIds.h"

namespace gridtest {

using engine::testing::NumberOf;

using Row = std::vector<std::optional<std::string>>;

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
    sqlite3_free(error);
  }
}

// The folder of the tables; the engine reads an empty alias file of its own.
class Folder {
 public:
  Folder() {
    EXPECT_TRUE(dir_.isValid());
    const std::string config = Path() + "/engine.conf";
    if (FILE* f = std::fopen(config.c_str(), "w")) std::fclose(f);
    qputenv("DUOGRID_ENGINE_CONFIG", QByteArray::fromStdString(config));
  }
  std::string Path() const { return dir_.path().toStdString(); }

  // <name>.db holding table <name> with `columns` (SQL) and `rows`, in one transaction.
  void Create(const std::string& name, const std::string& columns, const std::vector<Row>& rows) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Path() + "/" + name + ".db").c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE \"" + name + "\" (" + columns + ")");
    Exec(db, "BEGIN");
    if (!rows.empty()) {
      std::string sql = "INSERT INTO \"" + name + "\" VALUES (?";
      for (std::size_t i = 1; i < rows[0].size(); ++i) sql += ", ?";
      sql += ")";
      sqlite3_stmt* insert = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), SQLITE_OK);
      for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (row[i]) sqlite3_bind_text(insert, static_cast<int>(i + 1), row[i]->c_str(), -1, SQLITE_TRANSIENT);
          else sqlite3_bind_null(insert, static_cast<int>(i + 1));
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
  }

  // The first column of every record, in rowid order (what the grid has stored).
  std::vector<std::string> Column(const std::string& name, const std::string& column) const {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((Path() + "/" + name + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT \"" + column + "\" FROM \"" + name + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(select, 0);
      values.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return values;
  }

 private:
  QTemporaryDir dir_;
};

// Rows "r1".."rN" with infos "i1".."iN".
inline std::vector<Row> Numbered(int count, bool withInfo = true) {
  std::vector<Row> rows;
  for (int i = 1; i <= count; ++i) {
    Row row{"r" + std::to_string(i)};
    if (withInfo) row.push_back("i" + std::to_string(i));
    rows.push_back(row);
  }
  return rows;
}

// A window with a grid over `table` and an edit below it.
class GridWindow {
 public:
  explicit GridWindow(const Folder& folder, const std::string& tableName, int rows = 4) {
    table.SetName("tblGrid");
    table.SetDatabaseName(folder.Path());
    table.SetTableName(tableName + ".db");
    source.SetDataSet(&table);
    auto* layout = new QVBoxLayout(&window);
    grid = new forms::TDBGrid(&window);
    grid->setObjectName("dbGrdTest");
    other = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    layout->addStretch();
    window.resize(420, 300);
    table.Open();
    grid->SetDataSource(&source);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    SetRows(rows);
  }

  // Makes the grid exactly `rows` rows high.
  void SetRows(int rows) {
    const int rowHeight = grid->CellRect(0, 0).height();
    const int chrome = grid->height() - grid->viewport()->height();
    grid->setFixedHeight(chrome + rows * rowHeight + rowHeight / 2);
    QApplication::processEvents();
    EXPECT_EQ(grid->VisibleRowCount(), rows);
  }

  QWindow* Handle() { return window.windowHandle(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Handle(), key, mods); }
  void Type(char c) { QTest::keyClick(Handle(), c); }
  void Click(QWidget* widget, QPoint at) {
    QTest::mouseClick(Handle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(&window, at));
  }
  void ClickCell(int row, int field) { Click(grid->viewport(), grid->CellRect(row, field).center()); }

  data::TDataLink& Link() { return *source.Links().front(); }
  std::string Current(const std::string& field) { return table.FieldByName(field)->AsString(); }
  bool FocusInGrid() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == grid || grid->isAncestorOf(focus));
  }

  data::TTable table;
  data::TDataSource source;
  QWidget window;
  forms::TDBGrid* grid = nullptr;
  QLineEdit* other = nullptr;
};

// The grid's scroll bar knows places once the key sample has been read in the background
// and the grid's change watch has ticked: waiting for that is waiting for an event.
inline bool WaitForPlaces(forms::TDBGrid& grid) {
  auto shown = [&] {
    const auto place = grid.PlaceEstimate();
    return place && (place->count <= grid.VisibleRowCount() || grid.verticalScrollBar()->maximum() + 1 == place->count);
  };
  for (int i = 0; i < 1000 && !shown(); ++i) QTest::qWait(10);
  return shown();
}

// Presses the thumb where it is and drags it to `y` on the bar, then lets go.
inline void DragThumb(QScrollBar& bar, int y, Qt::MouseButton button = Qt::LeftButton) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.pageStep = bar.pageStep();
  option.singleStep = bar.singleStep();
  const QPoint thumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar).center();
  QTest::mousePress(&bar, button, {}, thumb);
  EXPECT_TRUE(bar.isSliderDown());
  QTest::mouseMove(&bar, QPoint(thumb.x(), y));
  QTest::mouseRelease(&bar, button, {}, QPoint(thumb.x(), y));
}

// Records "r000".."r099" (one field, Name) in memory, rowid i + 1 at index i, which a
// test's own data set tells its places or fails on as it likes (DoCount).
class MemoryRecords : public data::TDataSet {
 public:
  MemoryRecords() {
    for (int i = 0; i < 100; ++i) records_.push_back(engine::testing::RecordNumbered(i + 1, {QString::asprintf("r%03d", i).toStdString()}));
  }

 protected:
  using Records = std::vector<engine::Record>;
  void DoOpen() override { AddField(std::make_unique<data::TStringField>(this, 0, "Name", 10, false)); }
  Records Slice(std::int64_t from, std::size_t n) const {
    const std::size_t start = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, 100));
    return Records(records_.begin() + static_cast<std::ptrdiff_t>(start),
                   records_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(100, start + n)));
  }
  Records DoFirst(std::size_t n) override { return Slice(0, n); }
  Records DoLast(std::size_t n) override { return Slice(100 - static_cast<std::int64_t>(std::min<std::size_t>(n, 100)), n); }
  Records DoAfter(const engine::Record& from, std::size_t n) override { return Slice(NumberOf(from), n); }
  Records DoBefore(const engine::Record& from, std::size_t n) override {
    const std::int64_t end = NumberOf(from) - 1;
    const std::int64_t start = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(n));
    return Slice(start, static_cast<std::size_t>(end - start));
  }
  std::optional<engine::Record> DoRefind(const engine::Record& record) override { return records_.at(NumberOf(record) - 1); }
  std::optional<std::int64_t> DoCount() override { return 100; }
  std::optional<engine::Record> DoAtRank(std::int64_t rank) override { return records_.at(rank); }
  std::optional<std::int64_t> DoRankOf(const engine::Record& record) override { return NumberOf(record) - 1; }

 private:
  Records records_;
};

// A window holding a grid over `records`, shown; the data set opened and bound.
struct MemoryGridWindow {
  explicit MemoryGridWindow(data::TDataSet& records) {
    source.SetDataSet(&records);
    grid = new forms::TDBGrid(&window);
    (new QVBoxLayout(&window))->addWidget(grid);
    window.resize(300, 200);
    records.Open();
    grid->SetDataSource(&source);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  data::TDataSource source;
  QWidget window;
  forms::TDBGrid* grid = nullptr;
};

// The memory records, whose count, once Break is called, fails once as a lost
// connection would: the grid shows a few of them, so the table's row count asks for it.
class CountFailsOnce : public gridtest::MemoryRecords {
 public:
  void Break() { broken_ = true; }

 protected:
  std::optional<std::int64_t> DoCount() override {
    if (std::exchange(broken_, false)) throw data::EDatabaseError("Connection lost");
    return MemoryRecords::DoCount();
  }

 private:
  bool broken_ = false;
};

// Every region a widget was asked to paint, as the events ask it.
class PaintSpy : public QObject {
 public:
  explicit PaintSpy(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  QRegion Take() {
    QApplication::processEvents();
    return std::exchange(painted_, QRegion());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

 private:
  QWidget* widget_;
  QRegion painted_;
};

}  // namespace gridtest

// A region as a failed expectation shows it: its rectangles.
inline void PrintTo(const QRegion& region, std::ostream* os) {
  QString text;
  QDebug(&text) << region;
  *os << text.toStdString();
}
