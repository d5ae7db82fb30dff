// Where import cuts a text too long for its field: the data layer's own cut, the one a
// field applies to what is typed into it, so the window and import cut alike. duogrid-admin
// sees no header of the data layer (it stands on the engine alone), so the function is
// declared here and linked from duogrid_data; its definition is in data/Field.cpp.
#pragma once
#include <cstddef>
#include <string_view>

namespace data {

// The last grapheme-cluster boundary `at` of `text` with from <= at <= to such that
// [from, at) holds at most `characters` characters (code points); `from` when there is none.
std::size_t FittingCut(std::string_view text, std::size_t from, std::size_t to, std::size_t characters);

}  // namespace data
