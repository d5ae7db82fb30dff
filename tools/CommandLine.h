// How duogrid-admin's command line reads and answers: help that shows each option's
// placeholder and nothing of C++ types, whole-number options with a plain message, an
// unknown command or option named with the nearest known one, and errors in plain text.
#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace admin {

// Before any command is added: the help flag and the formatter the commands inherit.
void PrepareHelp(CLI::App& app);

// A required positional argument, shown by its name only.
CLI::Option* Argument(CLI::Option* option);
// What help shows after the option's name ("--path DIR").
CLI::Option* Placeholder(CLI::Option* option, const std::string& placeholder);
// A whole number from 0 to `max`, shown as "--masters N".
CLI::Option* Count(CLI::Option* option, const std::string& placeholder, std::uint64_t max);

// Throws UsageError for a missing or unknown command or option, naming the nearest known
// one, and for an option that takes a value given none; the rest is the parser's to check.
void CheckCommandLine(const CLI::App& app, int argc, const char* const* argv);

// The parser's complaint, and where to read about the command it was parsing.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error);

}  // namespace admin
