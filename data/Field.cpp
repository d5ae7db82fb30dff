#include "data/Field.h"

#include <algorithm>

#include "data/DataSet.h"

namespace data {

TField::TField(TDataSet* dataSet, int index, std::string name, std::size_t size, bool required)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), size_(size), required_(required) {}

engine::Value TField::AsValue() const {
  const engine::Value* value = dataSet_->CurrentValue(index_);
  return value ? *value : engine::Value{};
}

bool TField::IsNull() const {
  const engine::Value* value = dataSet_->CurrentValue(index_);
  return !value || !*value;
}

std::string TField::AsString() const { return AsValue().value_or(std::string{}); }

void TField::SetAsString(const std::string& text) {
  std::string cut = size_ == 0 ? text : text.substr(0, FittingCut(text, 0, text.size(), size_));
  Assign(cut.empty() ? engine::Value{} : engine::Value{std::move(cut)});
}

void TField::Clear() { Assign(engine::Value{}); }

// Assigning to a record being browsed starts an edit (or a new record when there is none).
// A detail that would follow the new value but cannot (its typed line cannot be saved)
// refuses it first: the field keeps its value, the record its state.
void TField::Assign(engine::Value value) {
  dataSet_->CheckActive();
  const bool browsing = dataSet_->State() == TDataSetState::dsBrowse;
  if (browsing) dataSet_->CheckCanModify();
  dataSet_->NotifyRecordChanging(this, value);
  if (browsing) dataSet_->Edit();
  dataSet_->SetFieldValue(index_, std::move(value), this);
}

void TField::FocusControl() { dataSet_->NotifyFocus(this); }

}  // namespace data
