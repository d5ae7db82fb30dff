#include "bench/QtWay.h"

#include <QApplication>
#include <QFont>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <stdexcept>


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

int counter = 0;

}  // namespace

QtWay::QtWay(const Fixture& fixture, Filter filter)
    : connectionPrefix_(QString("qtway%1-").arg(++counter)), filter_(filter), window_(std::make_unique<QWidget>()) {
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
  masterModel_->setEditStrategy(QSqlTableModel::OnManualSubmit);
  detailModel_ = new QSqlTableModel(window_.get(), childDb);
  detailModel_->setTable(TableName("Child"));
  detailModel_->setEditStrategy(QSqlTableModel::OnManualSubmit);
  Check(masterModel_->select(), *masterModel_, "select Main");

  masterView_->setModel(masterModel_);
  detailView_->setModel(detailModel_);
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

// A filter is SQL text in QSqlTableModel, so the value is quoted by the driver's
// formatValue (doubling embedded quotes) and the field name escaped as an identifier.
void QtWay::FollowMaster(int row) {
  const QString name = row >= 0 ? masterModel_->record(row).value(0).toString() : QString();
  QSqlField field("C_Name", QMetaType(QMetaType::QString));
  field.setValue(name);
  QSqlDriver* driver = detailModel_->database().driver();
  QString filter = driver->escapeIdentifier("C_Name", QSqlDriver::FieldName) + " = " + driver->formatValue(field);
  if (filter_ == Filter::NoCase) filter += " COLLATE NOCASE";  // on a server: its case-blind collation nocase
  // A filled model selects again by itself when its filter changes (Qt 6.4); only the
  // first filter needs the select.
  const bool filled = detailModel_->query().isActive();
  detailModel_->setFilter(filter);
  if (!filled) Check(detailModel_->select(), *detailModel_, "select Child");
  Check(!detailModel_->lastError().isValid(), *detailModel_, "filter Child");
  ++filters_;
}

bool QtWay::DetailFollows() const {
  const int row = masterView_->currentIndex().row();
  if (row < 0 || detailModel_->rowCount() == 0) return true;
  const QString master = masterModel_->record(row).value(0).toString();
  return detailModel_->record(0).value(0).toString().compare(master, Qt::CaseInsensitive) == 0;
}

void QtWay::FetchAll(QSqlTableModel& model) {
  while (model.canFetchMore()) model.fetchMore();
}

void QtWay::SetMasterRow(int row) {
  while (masterModel_->rowCount() <= row && masterModel_->canFetchMore()) masterModel_->fetchMore();
  masterView_->setCurrentIndex(masterModel_->index(row, 0));
  QApplication::processEvents();
}

void QtWay::AppendMaster(const QString& name) {
  const int row = masterModel_->rowCount();
  Check(masterModel_->insertRow(row), *masterModel_, "insertRow Main");
  masterModel_->setData(masterModel_->index(row, 0), name);
  Check(masterModel_->submitAll(), *masterModel_, "submitAll Main");
}

void QtWay::AppendDetail(const QString& info) {
  const int masterRow = masterView_->currentIndex().row();
  const QString name = masterRow >= 0 ? masterModel_->record(masterRow).value(0).toString() : QString();
  const int row = detailModel_->rowCount();
  Check(detailModel_->insertRow(row), *detailModel_, "insertRow Child");
  detailModel_->setData(detailModel_->index(row, 0), name);
  detailModel_->setData(detailModel_->index(row, 1), info);
  Check(detailModel_->submitAll(), *detailModel_, "submitAll Child");
}

}  // namespace bench
