/*
 * Sets up the form from its generated layout and links two tables, their sources and their grids
 * as master and detail. Each add button then appends a record to one table, fills one field from
 * an edit and posts it.
 */
#include "ui/Unit1.h"

#include <string>

#include "data/Field.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(data::TComponent* Owner) : forms::TForm(Owner) {
  Ui::Form1().setupUi(this);
}

void TForm1::FormCreate(QObject* /*Sender*/) {
  tblMain->SetDatabaseName("DB");
  tblChild->SetDatabaseName("DB");
  tblMain->SetTableName("Main.db");
  tblChild->SetTableName("Child.db");
  tblMain->SetActive(true);
  tblChild->SetActive(true);
  tblChild->SetMasterSource(dsMain);
  tblChild->SetMasterFields("M_Name");
  tblChild->SetIndexName("indC_Name");
  tblChild->SetIndexFieldNames("C_Name");
  dsMain->SetDataSet(tblMain);
  dsChild->SetDataSet(tblChild);
  dbGrdMain->SetDataSource(dsMain);
  dbGrdChild->SetDataSource(dsChild);
}

void TForm1::btnAddM_NameClick(QObject* /*Sender*/) {
  // Append first posts a record still pending; if that fails, the lines below do not run and the
  // pending record keeps its text.
  tblMain->Append();
  const std::string text = edtM_Name->Text();
  data::TField* field = tblMain->FieldByName("M_Name");
  field->SetAsString(text);
  tblMain->Post();
}

void TForm1::btnAddC_InfoClick(QObject* /*Sender*/) {
  tblChild->Append();
  const std::string text = edtC_Info->Text();
  // C_Name is not set here: it comes from the current master record through the link made in
  // FormCreate.
  data::TField* field = tblChild->FieldByName("C_Info");
  field->SetAsString(text);
  tblChild->Post();
}
