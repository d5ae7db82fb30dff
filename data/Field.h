// TField: one field of a data set, read and written as text in the data set's
// current record. Assigning a text cuts it to the field's size in characters, at the
// last grapheme-cluster boundary that fits (a cut text may be shorter than the size,
// never longer), stores empty text as blank, and marks the record
// modified (Browse -> Edit first, through the data set's Edit). TStringField is the
// field of a text column; other columns get a plain TField.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/TextCut.h"
#include "engine/Values.h"

namespace data {

class TDataSet;

// The cut every text assignment makes (engine/TextCut.h), for the grid's cell editor too.
using engine::FittingCut;

class TField {
 public:
  TField(TDataSet* dataSet, int index, std::string name, std::size_t size, bool required);
  virtual ~TField() = default;

  TDataSet* DataSet() const { return dataSet_; }
  int Index() const { return index_; }                 // position in the data set's fields
  const std::string& FieldName() const { return name_; }
  const std::string& DisplayName() const { return name_; }
  std::size_t Size() const { return size_; }          // 0: no limit
  bool Required() const { return required_; }

  bool IsNull() const;
  engine::Value AsValue() const;                       // the stored form: blank is an empty optional
  std::string AsString() const;                        // "" for blank
  void SetAsString(const std::string& text);
  std::string Text() const { return AsString(); }
  void SetText(const std::string& text) { SetAsString(text); }
  void Clear();                                        // sets the field blank

  // Asks whatever shows this field (a grid) to take the focus on it.
  void FocusControl();

 private:
  void Assign(engine::Value value);

  TDataSet* dataSet_;
  int index_;
  std::string name_;
  std::size_t size_;
  bool required_;
};

class TStringField : public TField {
 public:
  using TField::TField;
};

}  // namespace data
