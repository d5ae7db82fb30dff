#include "bench/QtWay.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <algorithm>
#include <stdexcept>

#include "bench/DetailQueryModel.h"
#include "bench/StaticTextDelegate.h"

namespace bench {

namespace {

// The table file, or on a server its database over QPSQL (the schema first in PGOPTIONS).
QSqlDatabase OpenConnection(const QString& name, const std::filesystem::path& file) {
  const bool server = !BenchServer().empty();
  QSqlDatabase db = QSqlDatabase::addDatabase(server ? "QPSQL" : "QSQLITE", name);
  if (server) {
    db.setHostName(QString::fromStdString(BenchServer()));
    db.setDatabaseName("duogrid");
    db.setUserName("duogrid");
  } else {
    db.setDatabaseName(QString::fromStdString(file.string()));
  }
  if (!db.open()) throw std::runtime_error("cannot open " + file.string() + ": " + db.lastError().text().toStdString());
  return db;
}

// QPSQL folds a name to lower case unless it comes quoted.
QString TableName(const char* name) { return BenchServer().empty() ? name : QString("\"%1\"").arg(name); }

void Check(bool ok, const QSqlTableModel& model, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + model.lastError().text().toStdString());
}

// Our grids' measures: a row is the font's height and 4 pixels; a column of a
// VARCHAR(30) field is 30 average characters wide (or its title) and a cell's padding.
constexpr int kFieldChars = 30;
int RowHeight(const QWidget& view) { return view.fontMetrics().height() + 4; }
int ColumnWidth(const QWidget& view, const QString& title) {
  const QFontMetrics metrics = view.fontMetrics();
  return std::max(kFieldChars * metrics.averageCharWidth(), metrics.horizontalAdvance(title)) +
         2 * StaticTextDelegate::kPadding;
}

// A tuned view: the caching delegate, no row numbers, fixed rows of our height, our
// column widths, and as tall as the title and `rows` rows (and the horizontal bar when
// the columns are wider than the view), so that it shows and pages as many rows as ours.
void TuneView(QTableView& view, int rows) {
  view.setItemDelegate(new StaticTextDelegate(&view));
  view.verticalHeader()->hide();
  const int rowHeight = RowHeight(view);
  view.verticalHeader()->setMinimumSectionSize(rowHeight);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(rowHeight);
  QHeaderView& header = *view.horizontalHeader();
  int columns = 0;
  for (int c = 0; c < view.model()->columnCount(); ++c) {
    header.resizeSection(c, ColumnWidth(view, view.model()->headerData(c, Qt::Horizontal).toString()));
    columns += header.sectionSize(c);
  }
  const int frame = 2 * view.frameWidth();
  const bool bar = columns > view.width() - frame - view.verticalScrollBar()->sizeHint().width();
  const int height =
      frame + header.sizeHint().height() + rows * rowHeight + (bar ? view.horizontalScrollBar()->sizeHint().height() : 0);
  view.resize(view.width(), height);
}

int counter = 0;

}  // namespace

QtWay::QtWay(const Fixture& fixture, Way way, Filter filter)
    : connectionPrefix_(QString("qtway%1-").arg(++counter)),
      way_(way),
      filter_(filter),
      window_(std::make_unique<QWidget>()) {
  if (way == Way::Tuned && filter == Filter::Binary) throw std::invalid_argument("the tuned way filters by the index");
  // The same geometry and font as our window, so both views show as many rows.
  window_->setGeometry(192, 114, 688, 453);
  window_->setFont(QFont("Sans Serif", 8));
  masterView_ = new QTableView(window_.get());
  masterView_->setGeometry(0, 80, 320, 120);
  detailView_ = new QTableView(window_.get());
  detailView_->setGeometry(0, 216, 320, 120);
  // The edits and buttons our window has beside the grids, so that both paint as much.
  auto edit = [this](const char* text, int y) { (new QLineEdit(text, window_.get()))->setGeometry(328, y, 121, 21); };
  auto button = [this](const char* text, int y) { (new QPushButton(text, window_.get()))->setGeometry(328, y, 97, 25); };
  edit("edtM_Name", 80);
  button("btnAddM_Name", 112);
  edit("edtC_Info", 216);
  button("btnAddC_Info", 256);

  QSqlDatabase mainDb = OpenConnection(connectionPrefix_ + "main", fixture.folder / "Main.db");
  QSqlDatabase childDb = OpenConnection(connectionPrefix_ + "child", fixture.folder / "Child.db");
  masterModel_ = new QSqlTableModel(window_.get(), mainDb);
  masterModel_->setTable(TableName("Main"));
  masterModel_->setSort(0, Qt::AscendingOrder);  // the primary key's order, as ours shows it
  // Tuned: each row is committed on its own and only that row read back.
  masterModel_->setEditStrategy(way == Way::Plain ? QSqlTableModel::OnManualSubmit : QSqlTableModel::OnRowChange);
  Check(masterModel_->select(), *masterModel_, "select Main");
  masterView_->setModel(masterModel_);
  if (way == Way::Plain) {
    detailTable_ = new QSqlTableModel(window_.get(), childDb);
    detailTable_->setTable(TableName("Child"));
    detailTable_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    detailView_->setModel(detailTable_);
  } else {
    detailQuery_ = new DetailQueryModel(childDb, TableName("Child"), window_.get());
    detailView_->setModel(detailQuery_);
    TuneView(*masterView_, kTunedRows);
    TuneView(*detailView_, kTunedRows);
  }
  QObject::connect(masterView_->selectionModel(), &QItemSelectionModel::currentRowChanged,
                   [this](const QModelIndex& current, const QModelIndex&) {
                     try {
                       FollowMaster(current.row());
                     } catch (const std::exception& e) {
                       followError_ = e.what();
                     }
                   });
  if (masterModel_->rowCount() > 0) masterView_->setCurrentIndex(masterModel_->index(0, 0));
  else FollowMaster(-1);
}

QtWay::~QtWay() {
  window_.reset();
  QSqlDatabase::removeDatabase(connectionPrefix_ + "main");
  QSqlDatabase::removeDatabase(connectionPrefix_ + "child");
}

QAbstractItemModel& QtWay::detailModel() {
  if (detailTable_) return *detailTable_;
  return *detailQuery_;
}

void QtWay::FollowMaster(int row) {
  const QString name = row >= 0 ? masterModel_->record(row).value(0).toString() : QString();
  if (detailQuery_) {
    detailQuery_->SetMaster(name);
    ++filters_;
    return;
  }
  // A filter is SQL text in QSqlTableModel, so the value is quoted by the driver's
  // formatValue (doubling embedded quotes) and the field name escaped as an identifier.
  QSqlField field("C_Name", QMetaType(QMetaType::QString));
  field.setValue(name);
  QSqlDriver* driver = detailTable_->database().driver();
  QString filter = driver->escapeIdentifier("C_Name", QSqlDriver::FieldName) + " = " + driver->formatValue(field);
  if (filter_ == Filter::NoCase) filter += " COLLATE NOCASE";  // on a server: its case-blind collation nocase
  // A filled model selects again by itself when its filter changes (Qt 6.4); only the
  // first filter needs the select.
  const bool filled = detailTable_->query().isActive();
  detailTable_->setFilter(filter);
  if (!filled) Check(detailTable_->select(), *detailTable_, "select Child");
  Check(!detailTable_->lastError().isValid(), *detailTable_, "filter Child");
  ++filters_;
}

bool QtWay::DetailFollows() const {
  const int row = masterView_->currentIndex().row();
  const QAbstractItemModel& detail = detailTable_ ? static_cast<QAbstractItemModel&>(*detailTable_) : *detailQuery_;
  if (row < 0 || detail.rowCount() == 0) return true;
  const QString master = masterModel_->record(row).value(0).toString();
  return detail.index(0, 0).data().toString().compare(master, Qt::CaseInsensitive) == 0;
}

std::string QtWay::FollowError() const {
  if (!followError_.empty() || !detailQuery_) return followError_;
  return detailQuery_->ReadError();
}

void QtWay::FetchAll(QAbstractItemModel& model) {
  while (model.canFetchMore({})) model.fetchMore({});
}

void QtWay::SetMasterRow(int row) {
  while (masterModel_->rowCount() <= row && masterModel_->canFetchMore()) masterModel_->fetchMore();
  masterView_->setCurrentIndex(masterModel_->index(row, 0));
  QApplication::processEvents();
}

// Plain: submitAll posts and selects the whole model again. Tuned (OnRowChange): submit
// posts the row and reads that row back alone.
void QtWay::AppendMaster(const QString& name) {
  const int row = masterModel_->rowCount();
  Check(masterModel_->insertRow(row), *masterModel_, "insertRow Main");
  masterModel_->setData(masterModel_->index(row, 0), name);
  Check(way_ == Way::Plain ? masterModel_->submitAll() : masterModel_->submit(), *masterModel_, "submit Main");
}

void QtWay::AppendDetail(const QString& info) {
  if (detailQuery_) return detailQuery_->Append(info);
  const int masterRow = masterView_->currentIndex().row();
  const QString name = masterRow >= 0 ? masterModel_->record(masterRow).value(0).toString() : QString();
  const int row = detailTable_->rowCount();
  Check(detailTable_->insertRow(row), *detailTable_, "insertRow Child");
  detailTable_->setData(detailTable_->index(row, 0), name);
  detailTable_->setData(detailTable_->index(row, 1), info);
  Check(detailTable_->submitAll(), *detailTable_, "submitAll Child");
}

}  // namespace bench
