/*
 * Matches the header's columns to the table's fields once, then checks each record against the
 * result. The constructor fills fields_ and columns_ in header order, so index c means the same
 * column in both and in the values given to Apply. Limits lets the reader refuse oversized values
 * early, while Apply makes the exact check or the cut and counts the cuts.
 */
#include "tools/ImportRules.h"

#include "engine/TextCut.h"

namespace admin {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points: "é"
// in two bytes counts as 1.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string FieldList(const engine::TableInfo& info) {
  std::string list;
  for (const engine::FieldInfo& field : info.fields) list += (list.empty() ? "" : ", ") + field.name;
  return list;
}

std::string HeaderColumn(std::size_t i) { return "column " + std::to_string(i + 1) + " of the header"; }

}  // namespace

ImportRules::ImportRules(const engine::TableInfo& info, const std::string& table,
                         const std::vector<std::string>& header, bool cut)
    : table_(table), cut_(cut) {
  // For each field, the column that names it; header.size(), which is no valid column index, means
  // none yet. This finds both duplicates and missing required fields.
  std::vector<std::size_t> columnOf(info.fields.size(), header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c].empty()) throw AdminError(HeaderColumn(c) + " is empty: each column needs the name of a field of " + table);
    const std::optional<std::size_t> field = info.FieldIndex(header[c]);
    if (!field)
      throw AdminError(HeaderColumn(c) + " names \"" + header[c] + "\", which is no field of " + table + " (its fields: " +
                       FieldList(info) + ")");
    if (columnOf[*field] < header.size())
      throw AdminError("columns " + std::to_string(columnOf[*field] + 1) + " and " + std::to_string(c + 1) +
                       " of the header both name the field " + info.fields[*field].name);
    columnOf[*field] = c;
    const engine::FieldInfo& f = info.fields[*field];
    fields_.push_back(f.name);
    columns_.push_back({f.size, f.required});
  }
  for (std::size_t f = 0; f < info.fields.size(); ++f)
    if (info.fields[f].required && columnOf[f] == header.size())
      throw AdminError("the header has no column for " + info.fields[f].name + ", which " + table +
                       " requires (its fields: " + FieldList(info) + ")");
}

std::string ImportRules::TooLong(std::size_t column) const {
  return "the value of " + fields_[column] + " is longer than its " + std::to_string(columns_[column].size) +
         " characters (with --cut it is cut to fit, as the window cuts it)";
}

// For a size of 10 the limit is 40 bytes: 30 plain letters pass the reader and are refused by
// Apply's count. With cut_ set there is no limit, since a long value must arrive to be cut.
std::vector<CsvReader::Limit> ImportRules::Limits() const {
  std::vector<CsvReader::Limit> limits(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    // A character takes at most 4 bytes: a value over 4 bytes a character is too long for sure.
    if (columns_[c].size == 0 || cut_) continue;
    limits[c].maxBytes = 4 * columns_[c].size;
    limits[c].tooLong = TooLong(c);
  }
  return limits;
}

void ImportRules::Apply(engine::Values& values, std::uint64_t line) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    engine::Value& value = values[c];
    if (columns_[c].required && (!value || value->empty()))
      throw CsvError(line, "Field '" + fields_[c] + "' must have a value");  // as a post says it
    if (!value || columns_[c].size == 0 || Characters(*value) <= columns_[c].size) continue;
    if (!cut_) throw CsvError(line, TooLong(c));
    // The cut falls on a grapheme boundary, so the result can be shorter than the size: a letter
    // whose combining accent would not fit is dropped whole.
    value->resize(engine::FittingCut(*value, 0, value->size(), columns_[c].size));
    if (cutValues_++ == 0) firstCutLine_ = line;
  }
}

// Drops the "Table: " part of the engine's context and joins the others with "; " in parentheses
// after the message.
CsvError ImportRules::Refused(std::uint64_t line, const engine::EngineError& error) {
  std::string context;
  for (const std::string& part : error.context())
    if (part.rfind("Table: ", 0) != 0) context += (context.empty() ? "" : "; ") + part;
  std::string text = error.message() + (context.empty() ? "" : " (" + context + ")");
  if (error.status() == engine::Status::KeyViolation)
    text += ": a record with this key is in the table already, or on an earlier line of the file";
  return CsvError(line, text);
}

}  // namespace admin
