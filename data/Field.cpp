#include "data/Field.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

#include "data/DataSet.h"

namespace data {

namespace {

// The longest start of a UTF-8 text that holds at most `size` characters (code points,
// as the field's size counts them) and ends on a grapheme-cluster boundary: a letter
// with its accents, a flag or a syllable of jamo is kept whole or dropped whole.
std::string CutToCharacters(const std::string& text, std::size_t size) {
  if (size == 0) return text;
  std::size_t end = 0;  // the byte offset of character `size`: a character is a lead byte
  for (std::size_t characters = 0; end < text.size(); ++end)  // and its continuation bytes
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == size) break;
  if (end >= text.size()) return text;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UText, UText* (*)(UText*)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), utext_close);
  const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> clusters(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), ubrk_close);
  if (U_SUCCESS(status)) ubrk_setUText(clusters.get(), utext.get(), &status);
  if (U_FAILURE(status)) return text.substr(0, end);  // no ICU data: whole code points at least
  const auto at = static_cast<std::int32_t>(end);
  const std::int32_t cut = ubrk_isBoundary(clusters.get(), at) ? at : ubrk_preceding(clusters.get(), at);
  return text.substr(0, cut == UBRK_DONE ? 0 : static_cast<std::size_t>(cut));
}

}  // namespace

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
  std::string cut = CutToCharacters(text, size_);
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
