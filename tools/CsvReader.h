// CsvReader: the records of a CSV file (RFC 4180: fields apart by commas, a field with a
// comma, a quote or a line break quoted, its quotes doubled; CRLF or LF line ends; UTF-8,
// a byte-order mark at the start skipped), parsed by libcsv in strict mode and read one
// at a time, so memory stays flat whatever the file's size. An empty unquoted value is
// blank (NULL); "" is the empty text. The first record is the header. Every other
// record must have as many values as the header. A value with a NUL, a value that is not
// UTF-8, a value longer than its column's limit (found while reading it, never more than
// 64 KiB past the limit), a stray or unclosed quote: CsvError, with the line the record
// starts on.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/Record.h"
#include "tools/AdminError.h"

struct csv_parser;

namespace admin {

struct CsvError : AdminError {
  CsvError(std::uint64_t atLine, const std::string& problem)
      : AdminError("line " + std::to_string(atLine) + ": " + problem), line(atLine) {}
  std::uint64_t line;
};

class CsvReader {
 public:
  // The most bytes a value may have unless a column says otherwise (SetLimits).
  static constexpr std::size_t kMaxValueBytes = 16u << 20;

  // Reads `file` (not closed here); throws CsvError for a file without a header.
  explicit CsvReader(std::FILE* file);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  const std::vector<std::string>& header() const { return header_; }
  // Per column: the most bytes its value may have, and what a longer one is called.
  struct Limit {
    std::size_t maxBytes = kMaxValueBytes;
    std::string tooLong;
  };
  void SetLimits(std::vector<Limit> limits);

  // The next record's values, one per column of the header; false at the end.
  bool Next(engine::Values& values);
  std::uint64_t line() const { return recordLine_; }  // where the last record started
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  static void OnValue(void* data, std::size_t length, void* self);
  static void OnRecordEnd(int terminator, void* self);
  void Value(const char* data, std::size_t length);
  void RecordEnd();
  bool Feed();  // parses the next piece of the file; false at its end
  bool FillBuffer();
  void Fail(std::uint64_t line, const std::string& problem);  // the first problem stands
  std::string ColumnName(std::size_t column) const;

  std::FILE* file_;
  std::unique_ptr<csv_parser> parser_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool atEof_ = false, finished_ = false, started_ = false;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t line_ = 1;        // the line the piece being parsed is on
  std::uint64_t recordLine_ = 1;  // the line the record being read started on
  bool betweenRecords_ = true;
  bool readingHeader_ = true;
  std::vector<std::string> header_;
  std::vector<Limit> limits_;
  engine::Values record_;
  struct Ready {
    std::uint64_t line;
    engine::Values values;
  };
  std::deque<Ready> ready_;
  std::string problem_;
  std::uint64_t problemLine_ = 0;
};

}  // namespace admin
