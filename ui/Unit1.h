// TForm1: the program's one window. Its layout comes from Unit1.ui; its data wiring is
// FormCreate's eleven steps and its two buttons each add one record. Everything these
// rely on (the master-detail link, posting, the error box) lives in the layers below.
#pragma once
#include <QObject>

#include "data/DataSource.h"
#include "data/Table.h"
#include "forms/Button.h"
#include "forms/DBGrid.h"
#include "forms/Edit.h"
#include "forms/Form.h"

class TForm1 : public forms::TForm {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* dsMain MEMBER dsMain)
  Q_PROPERTY(data::TDataSource* dsChild MEMBER dsChild)
  Q_PROPERTY(forms::TDBGrid* dbGrdMain MEMBER dbGrdMain)
  Q_PROPERTY(forms::TDBGrid* dbGrdChild MEMBER dbGrdChild)
  Q_PROPERTY(data::TTable* tblMain MEMBER tblMain)
  Q_PROPERTY(data::TTable* tblChild MEMBER tblChild)
  Q_PROPERTY(forms::TEdit* edtM_Name MEMBER edtM_Name)
  Q_PROPERTY(forms::TButton* btnAddM_Name MEMBER btnAddM_Name)
  Q_PROPERTY(forms::TEdit* edtC_Info MEMBER edtC_Info)
  Q_PROPERTY(forms::TButton* btnAddC_Info MEMBER btnAddC_Info)

 public:
  data::TDataSource* dsMain = nullptr;
  data::TDataSource* dsChild = nullptr;
  forms::TDBGrid* dbGrdMain = nullptr;
  forms::TDBGrid* dbGrdChild = nullptr;
  data::TTable* tblMain = nullptr;
  data::TTable* tblChild = nullptr;
  forms::TEdit* edtM_Name = nullptr;
  forms::TButton* btnAddM_Name = nullptr;
  forms::TEdit* edtC_Info = nullptr;
  forms::TButton* btnAddC_Info = nullptr;

  explicit TForm1(data::TComponent* Owner);

 public slots:
  void FormCreate(QObject* Sender);
  void btnAddM_NameClick(QObject* Sender);
  void btnAddC_InfoClick(QObject* Sender);
};

extern TForm1* Form1;
