#include "tools/CsvReader.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace admin {

namespace {

constexpr std::size_t kBufferBytes = 1u << 20;
constexpr std::size_t kPieceBytes = 64u << 10;  // at most this much is parsed between checks of a value's length
constexpr std::size_t kMaxColumns = 1024;

// Blanks around a value are part of it: only the quotes and commas of RFC 4180 count.
int NoBlanks(unsigned char) { return 0; }

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const unsigned char* s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t more;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else return false;
    if (n - i <= more || s[i + 1] < low || s[i + 1] > high) return false;
    for (std::size_t k = 2; k <= more; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

std::string Values(std::size_t n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

}  // namespace

CsvReader::CsvReader(std::FILE* file) : file_(file), parser_(std::make_unique<csv_parser>()), buffer_(kBufferBytes) {
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0)
    throw AdminError("the CSV reader cannot start");
  csv_set_space_func(parser_.get(), NoBlanks);
  // libcsv grows a value's buffer by this much at a time: by its 128 bytes, a long value
  // would be copied over and over.
  csv_set_blk_size(parser_.get(), 1u << 20);
  while (readingHeader_ && Feed()) {
  }
  if (readingHeader_) throw CsvError(1, "the file is empty: its first line must name the fields");
}

CsvReader::~CsvReader() { csv_free(parser_.get()); }

void CsvReader::SetLimits(std::vector<Limit> limits) { limits_ = std::move(limits); }

bool CsvReader::Next(engine::Values& values) {
  while (ready_.empty())
    if (!Feed()) return false;
  recordLine_ = ready_.front().line;
  values.swap(ready_.front().values);
  ready_.pop_front();
  return true;
}

std::string CsvReader::ColumnName(std::size_t column) const {
  std::string name = "column " + std::to_string(column + 1);
  if (!readingHeader_ && column < header_.size()) name += " (" + header_[column] + ")";
  return name;
}

void CsvReader::Fail(std::uint64_t line, const std::string& problem) {
  if (!problem_.empty()) return;
  problem_ = problem;
  problemLine_ = line;
}

void CsvReader::OnValue(void* data, std::size_t length, void* self) {
  static_cast<CsvReader*>(self)->Value(static_cast<const char*>(data), length);
}

void CsvReader::OnRecordEnd(int, void* self) { static_cast<CsvReader*>(self)->RecordEnd(); }

// Called by libcsv, which is C: nothing may be thrown through it, so a problem is kept
// until csv_parse returns.
void CsvReader::Value(const char* data, std::size_t length) {
  if (!problem_.empty()) return;
  const std::size_t column = record_.size();
  if (readingHeader_ ? column >= kMaxColumns : column >= header_.size()) {
    Fail(recordLine_, readingHeader_ ? "the header has more than " + std::to_string(kMaxColumns) + " columns"
                                     : "more values than the header's " + std::to_string(header_.size()) +
                                           " columns (is a value with a comma not quoted?)");
    return;
  }
  if (!data) {
    record_.emplace_back();
    return;
  }
  const Limit limit = column < limits_.size() ? limits_[column] : Limit{};
  if (length > limit.maxBytes) {
    Fail(recordLine_, limit.tooLong.empty() ? ColumnName(column) + " holds more than 16 MiB" : limit.tooLong);
    return;
  }
  if (std::memchr(data, '\0', length)) {
    Fail(recordLine_, ColumnName(column) + " holds a NUL character, which no text may hold");
    return;
  }
  if (!IsUtf8(reinterpret_cast<const unsigned char*>(data), length)) {
    Fail(recordLine_, ColumnName(column) + " is not UTF-8 text (save the file as UTF-8)");
    return;
  }
  record_.emplace_back(std::string(data, length));
}

void CsvReader::RecordEnd() {
  if (problem_.empty()) {
    if (readingHeader_) {
      for (engine::Value& name : record_) header_.push_back(name.value_or(""));
      readingHeader_ = false;
    } else if (record_.size() != header_.size()) {
      Fail(recordLine_, Values(record_.size()) + " where the header has " + Values(header_.size()));
    } else {
      ready_.push_back({recordLine_, std::move(record_)});
    }
  }
  record_.clear();
  betweenRecords_ = true;
}

bool CsvReader::FillBuffer() {
  if (atEof_) return false;
  begin_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (std::ferror(file_)) throw AdminError(std::string("cannot read the file: ") + std::strerror(errno));
  if (end_ == 0) {
    atEof_ = true;
    return false;
  }
  if (!started_ && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
  started_ = true;
  return true;
}

bool CsvReader::Feed() {
  if (finished_) return false;
  while (begin_ == end_) {
    if (FillBuffer()) continue;
    finished_ = true;
    if (csv_fini(parser_.get(), OnValue, OnRecordEnd, this) != 0)
      Fail(recordLine_, "a quoted value is not closed: its closing quote is missing");
    if (!problem_.empty()) throw CsvError(problemLine_, problem_);
    return !ready_.empty();
  }
  // A piece ends after a line break (so the line of every callback is known) or after
  // kPieceBytes, so that a long value's length is checked while it is read.
  const char* piece = buffer_.data() + begin_;
  const std::size_t most = std::min(end_ - begin_, kPieceBytes);
  const char* lineEnd = static_cast<const char*>(std::memchr(piece, '\n', most));
  const std::size_t length = lineEnd ? static_cast<std::size_t>(lineEnd - piece) + 1 : most;
  // In a file of one column an empty line is a record whose one value is blank (as export
  // writes it); libcsv skips empty lines, which in a wider file hold no record.
  const bool emptyLine = (length == 1 && piece[0] == '\n') || (length == 2 && piece[0] == '\r' && piece[1] == '\n');
  if (emptyLine && betweenRecords_ && !readingHeader_ && header_.size() == 1) {
    ready_.push_back({line_, engine::Values(1)});
    ++line_;
    begin_ += length;
    bytesRead_ += length;
    return true;
  }
  if (betweenRecords_ && std::any_of(piece, piece + length, [](char c) { return c != '\r' && c != '\n'; })) {
    recordLine_ = line_;
    betweenRecords_ = false;
  }
  const std::size_t parsed = csv_parse(parser_.get(), piece, length, OnValue, OnRecordEnd, this);
  if (parsed < length)
    Fail(line_, csv_error(parser_.get()) == CSV_EPARSE
                    ? "a stray quote: a value that holds a quote must be quoted as a whole, its quotes doubled "
                      "(\"say \"\"hello\"\"\")"
                    : std::string("the CSV reader failed: ") + csv_strerror(csv_error(parser_.get())));
  const std::size_t column = record_.size();
  const Limit limit = column < limits_.size() && !readingHeader_ ? limits_[column] : Limit{};
  if (parser_->entry_pos > limit.maxBytes)
    Fail(recordLine_, limit.tooLong.empty() ? ColumnName(column) + " holds more than 16 MiB" : limit.tooLong);
  if (!problem_.empty()) throw CsvError(problemLine_, problem_);
  if (lineEnd) ++line_;
  begin_ += length;
  bytesRead_ += length;
  return true;
}

}  // namespace admin
