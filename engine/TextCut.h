// Where a text too long for its field is cut: at a grapheme-cluster boundary (ICU), so a
// letter and its accents, a flag or a syllable stay whole. The data layer's fields, the
// grid's cell editor and duogrid-admin's import all cut here, and so cut alike.
#pragma once
#include <cstddef>
#include <string_view>

namespace engine {

// The last grapheme-cluster boundary `at` of the UTF-8 `text` with
// from <= at <= to such that [from, at) holds at most `characters` characters (code
// points); `from` when there is none beyond it. The boundaries are the whole text's, so a
// letter whose accents follow `to` is kept whole or dropped whole.
std::size_t FittingCut(std::string_view text, std::size_t from, std::size_t to, std::size_t characters);

}  // namespace engine
