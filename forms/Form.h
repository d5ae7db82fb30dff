// TForm: a window built from a Qt Designer description (.ui, compiled by uic) and owner
// of its components. Placeholder: the full header follows.
#pragma once
#include <QWidget>

#include "data/Component.h"

namespace forms {

class TForm : public QWidget, public data::TComponent {
  Q_OBJECT
 public:
  explicit TForm(data::TComponent* Owner);
  ~TForm() override;
  void AfterConstruction();
};

}  // namespace forms
