/*
 * Builds CSV records in memory and hands them to the file in large blocks. Header and Record join
 * their fields with commas, and EndRecord writes the buffer out once it reaches its limit, so only
 * whole records are passed on. Callers must end with Flush, as nothing else writes the remainder.
 */
#include "tools/CsvWriter.h"

#include <cerrno>
#include <cstring>

#include "tools/AdminError.h"

namespace admin {

void CsvWriter::Field(std::string_view text) {
  if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    buffer_ += text;
    return;
  }
  buffer_ += '"';
  for (std::size_t from = 0;;) {
    // Each pass copies up to and including the next quote, then adds a second: a"b becomes "a""b".
    const std::size_t quote = text.find('"', from);
    buffer_ += text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - from);
    if (quote == std::string_view::npos) break;
    buffer_ += '"';
    from = quote + 1;
  }
  buffer_ += '"';
}

void CsvWriter::Header(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) buffer_ += ',';
    Field(names[i]);
  }
  EndRecord();
}

void CsvWriter::Record(const engine::Values& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) buffer_ += ',';
    // A blank adds nothing between the commas, while an empty text goes through Field and becomes
    // "".
    if (values[i]) Field(*values[i]);
  }
  EndRecord();
}

void CsvWriter::EndRecord() {
  buffer_ += "\r\n";
  if (buffer_.size() >= kBufferBytes) WriteOut(false);
}

void CsvWriter::Flush() { WriteOut(true); }

void CsvWriter::WriteOut(bool flush) {
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() || (flush && std::fflush(file_) != 0))
    throw AdminError(std::string("cannot write the CSV: ") + std::strerror(errno));
  buffer_.clear();
}

}  // namespace admin
