// CsvWriter: records written as CSV (RFC 4180: fields apart by commas, records ending in
// CRLF), each value quoted where it must be (a comma, a quote, a line break) with its
// quotes doubled; a blank (NULL) as an empty unquoted field and the empty text as "", so
// that CsvReader reads back exactly what was written. Buffered; a failed write throws
// AdminError.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Record.h"

namespace admin {

class CsvWriter {
 public:
  explicit CsvWriter(std::FILE* file) : file_(file) { buffer_.reserve(kBufferBytes + 4096); }
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  void Header(const std::vector<std::string>& names);
  void Record(const engine::Values& values);
  void Flush();  // writes what is buffered and flushes the file

 private:
  static constexpr std::size_t kBufferBytes = 1u << 20;
  void Field(std::string_view text);
  void EndRecord();
  void WriteOut(bool flush);
  std::FILE* file_;
  std::string buffer_;
};

}  // namespace admin
