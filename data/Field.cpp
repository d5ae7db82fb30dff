#include "data/Field.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "data/DataSet.h"

namespace data {

std::size_t FittingCut(std::string_view text, std::size_t from, std::size_t to, std::size_t characters) {
  to = std::min(to, text.size());
  if (from >= to) return from;
  std::size_t end = from;  // the byte offset after `characters` characters: a character is a
  for (std::size_t counted = 0; end < to; ++end)  // lead byte and its continuation bytes
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && counted++ == characters) break;
  if (end == text.size()) return end;  // the end of a text is always a boundary
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UText, UText* (*)(UText*)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), utext_close);
  const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> clusters(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), ubrk_close);
  if (U_SUCCESS(status)) ubrk_setUText(clusters.get(), utext.get(), &status);
  if (U_FAILURE(status)) return end;  // no ICU data: whole code points at least
  const auto at = static_cast<std::int32_t>(end);
  const std::int32_t cut = ubrk_isBoundary(clusters.get(), at) ? at : ubrk_preceding(clusters.get(), at);
  return cut == UBRK_DONE || static_cast<std::size_t>(cut) < from ? from : static_cast<std::size_t>(cut);
}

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
void TField::Assign(engine::Value value) {
  dataSet_->CheckActive();
  if (dataSet_->State() == TDataSetState::dsBrowse) dataSet_->Edit();
  dataSet_->SetFieldValue(index_, std::move(value), this);
}

void TField::FocusControl() { dataSet_->NotifyFocus(this); }

}  // namespace data
