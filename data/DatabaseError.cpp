/*
 * Turns an engine error into the exception text callers see, and keeps its status as a number
 * beside that text. Errors raised with a component get its name in front.
 */
#include "data/DatabaseError.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "data/Component.h"
#include "data/Messages.h"
#include "engine/EngineError.h"
#include "engine/Names.h"

namespace data {

namespace {

// The message, then the context lines: each non-empty line once, one per line.
std::string EngineText(const engine::EngineError& error) {
  const auto code = static_cast<std::uint16_t>(error.status());
  if (error.status() == engine::Status::InitFailed) return msg::EngineInitFailed(code);
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // getline splits at \n only; a \r left from CRLF text would make equal lines compare as
      // different.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      // Case is ignored and the first spelling stays: "Key A" then "key a" gives one line.
      if (std::none_of(lines.begin(), lines.end(), [&](const std::string& l) { return engine::EqualNoCase(l, line); }))
        lines.push_back(line);
    }
  };
  add(error.message());
  for (const std::string& line : error.context()) add(line);
  // Reached when message and context are all blank, so the error still says something.
  if (lines.empty()) return msg::EngineErrorCode(code);
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  return text;
}

std::string Prefixed(const TComponent* source, const std::string& message) {
  if (!source || source->Name().empty()) return message;
  return source->Name() + ": " + message;
}

}  // namespace

EDatabaseError::EDatabaseError(const TComponent* source, const std::string& message)
    : std::runtime_error(Prefixed(source, message)) {}

// TDataSet::NoteRefusal casts the code back to engine::Status, so it must stay the plain status
// value.
EDBEngineError::EDBEngineError(const engine::EngineError& error)
    : EDatabaseError(EngineText(error)), code_(static_cast<std::uint16_t>(error.status())) {}

}  // namespace data
