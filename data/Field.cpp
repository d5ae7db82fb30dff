#include "data/Field.h"

#include "data/DataSet.h"

namespace data {

namespace {

// The first `size` characters of a UTF-8 text; a character is a lead byte and the
// continuation bytes (10xxxxxx) after it, so no sequence is ever split.
std::string CutToCharacters(const std::string& text, std::size_t size) {
  if (size == 0) return text;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == size) return text.substr(0, i);
  }
  return text;
}

}  // namespace

TField::TField(TDataSet* dataSet, int index, std::string name, std::size_t size, bool required)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), size_(size), required_(required) {}

engine::Value TField::AsValue() const {
  const engine::Value* value = dataSet_->CurrentValue(index_);
  return value ? *value : engine::Value{};
}

bool TField::IsNull() const { return !AsValue(); }

std::string TField::AsString() const { return AsValue().value_or(std::string{}); }

void TField::SetAsString(const std::string& text) {
  std::string cut = CutToCharacters(text, size_);
  dataSet_->CheckActive();
  // Assigning to a record being browsed starts an edit (or a new record when there is none).
  if (dataSet_->State() == TDataSetState::dsBrowse) dataSet_->Edit();
  dataSet_->SetFieldValue(index_, cut.empty() ? engine::Value{} : engine::Value{std::move(cut)}, this);
}

void TField::Clear() {
  dataSet_->CheckActive();
  if (dataSet_->State() == TDataSetState::dsBrowse) dataSet_->Edit();
  dataSet_->SetFieldValue(index_, engine::Value{}, this);
}

void TField::FocusControl() { dataSet_->NotifyFocus(this); }

}  // namespace data
