#include "engine/TextCut.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace engine {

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

}  // namespace engine
