#include "engine/IndexSelection.h"

#include <cctype>
#include <string>

namespace engine {

namespace {

// "a ; B" -> "a;b": the form both sides are compared in.
std::string Normalized(std::string_view list) {
  std::string out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view part = list.substr(start, end - start);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    if (!out.empty() || start > 0) out += ';';
    for (char c : part) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    start = end + 1;
  }
  return out;
}

}  // namespace

const IndexInfo* SelectIndexForFields(const std::vector<IndexInfo>& indexes, std::string_view fieldNames) {
  const std::string wanted = Normalized(fieldNames);
  if (wanted.empty()) return nullptr;
  auto usable = [](const IndexInfo& index) { return !index.descending && !index.expression && !index.partial; };
  for (const IndexInfo& index : indexes)
    if (usable(index) && Normalized(index.FieldList()) == wanted) return &index;
  const std::string prefix = wanted + ";";
  for (const IndexInfo& index : indexes)
    if (usable(index) && Normalized(index.FieldList()).starts_with(prefix)) return &index;
  return nullptr;
}

}  // namespace engine
