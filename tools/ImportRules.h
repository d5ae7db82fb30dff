// ImportRules: how the columns of a CSV file's header meet a table's fields (by name,
// without regard to letter case), and the rules each record meets before import writes
// it, those of a post in the program: a required field has a value (neither blank nor
// the empty text), a text fits its field's size (with --cut it is cut at the last
// grapheme boundary that fits, as a field cuts what is typed into it). A header or a
// record that breaks one throws AdminError (CsvError for a record, with its line); every
// message of import is built here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/Record.h"
#include "engine/TableInfo.h"
#include "tools/CsvReader.h"

namespace admin {

class ImportRules {
 public:
  ImportRules(const engine::TableInfo& info, const std::string& table, const std::vector<std::string>& header,
              bool cut);

  const std::vector<std::string>& fields() const { return fields_; }  // the field of each column
  std::vector<CsvReader::Limit> Limits() const;
  void Apply(engine::Values& values, std::uint64_t line);
  std::uint64_t cutValues() const { return cutValues_; }
  std::uint64_t firstCutLine() const { return firstCutLine_; }

  // A record the table refused (a key violation, ...), as its line is reported.
  static CsvError Refused(std::uint64_t line, const engine::EngineError& error);

 private:
  std::string TooLong(std::size_t column) const;
  struct Column {
    std::size_t size;  // characters; 0: no limit
    bool required;
  };
  std::string table_;
  bool cut_;
  std::vector<std::string> fields_;
  std::vector<Column> columns_;
  std::uint64_t cutValues_ = 0;
  std::uint64_t firstCutLine_ = 0;
};

}  // namespace admin
