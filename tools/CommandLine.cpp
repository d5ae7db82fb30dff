/*
 * Sets up CLI11's help text and checks the raw arguments for the mistakes a person most often
 * makes. CheckCommandLine walks argv down the tree of commands, keeping the command reached so far
 * and its path, and throws UsageError at the first word or option that fits nothing there.
 * EditDistance and Nearest supply the suggested name, HelpHint the pointer to that command's help.
 * Values and the number of arguments are left to the parser, whose complaints ParseErrorText
 * completes with the same kind of hint.
 */
#include "tools/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

#include "tools/AdminError.h"

namespace admin {

namespace {

// Help as a person reads it: "--masters N", never "UINT:UINT in [0 - ...] REQUIRED".
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("Positionals", "Arguments");
    column_width(28);
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }

  // The overview lists the commands with their arguments in its footer; a command lists its own.
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override {
    return app->get_parent() ? Formatter::make_subcommands(app, mode) : std::string();
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = "Usage: " + name;
    const std::vector<const CLI::App*> commands = app->get_subcommands({});
    // The empty filter above returns all commands, parsed or not. A command with subcommands a and
    // b reads "a|b ..."; the root has no parent, so it skips this loop and gets "COMMAND ..."
    // instead.
    for (std::size_t i = 0; i < commands.size() && app->get_parent(); ++i)
      usage += (i == 0 ? " " : "|") + commands[i]->get_name();
    if (!commands.empty()) usage += app->get_parent() ? " ..." : " COMMAND ...";
    for (const CLI::Option* option : app->get_options()) {
      // Help, version and options with an empty group, which CLI11 hides from help, stay out of
      // the usage line.
      if (option == app->get_help_ptr() || option == app->get_version_ptr() || option->get_group().empty()) continue;
      std::string word = option->get_positional() ? option->get_name(true) : option->get_name();
      if (!option->get_option_text().empty()) word += " " + option->get_option_text();
      usage += option->get_required() ? " " + word : " [" + word + "]";
    }
    return usage + "\n";
  }

  // A command's own help starts with its usage, then says what it does.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub || app->get_parent() == nullptr) return Formatter::make_help(app, name, mode);
    return make_usage(app, name) + "\n" + app->get_description() + "\n" + make_positionals(app) + make_groups(app, mode) +
           make_subcommands(app, mode);
  }
};

// Levenshtein distance in a single row: before pass i, row[j] is the cost of turning the first i-1
// bytes of a into the first j bytes of b. Letter case costs nothing, so "Demo" and "demo" are 0
// apart.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Kept before row[j] is overwritten, since it is the diagonal of the next column.
      const std::size_t above = row[j];
      // The casts matter: a negative char, as in UTF-8 text, is undefined behaviour for
      // std::tolower.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name nearest to a mistyped one (letter case aside), or the only one it begins; "" when none is near.
std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  // One past the largest distance accepted, as the test below is strict: a word of 4 bytes may
  // differ by 2, one of 10 by 5. On a tie the earlier name stays.
  std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 2) + 1;
  for (const std::string& name : names)
    if (std::size_t d = EditDistance(word, name); d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  // Short beginnings are too far off for the distance: "--mas" is 4 from "--masters" with 2
  // allowed, so the prefix search below finds it. A single letter is too little to go by.
  if (!best.empty() || word.size() < 2) return best;
  for (const std::string& name : names)
    if (name.rfind(word, 0) == 0) {
      if (!best.empty()) return "";  // begins more than one
      best = name;
    }
  return best;
}

std::vector<std::string> CommandNames(const std::vector<const CLI::App*>& commands) {
  std::vector<std::string> names;
  for (const CLI::App* command : commands) names.push_back(command->get_name());
  return names;
}

// The options help shows for this command, as typed ("--masters").
std::vector<std::string> OptionNames(const CLI::App& level) {
  std::vector<std::string> names;
  for (const CLI::Option* option : level.get_options())
    if (!option->get_positional() && !option->get_group().empty())
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

std::string DidYouMean(const std::string& nearest) {
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

// An option's name, not a value such as "-1" or "-".
bool IsOptionWord(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

std::string NameList(const std::vector<const CLI::App*>& commands) {
  std::string list;
  for (std::size_t i = 0; i < commands.size(); ++i)
    list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
  return list;
}

std::string HelpHint(const std::string& path) { return " (\"" + path + " --help\" tells more)"; }

}  // namespace

// CLI11 copies the formatter, help flag and group into a subcommand when that is created, so
// commands added earlier would not get these.
void PrepareHelp(CLI::App& app) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "print this help");
  app.group("Commands");  // the heading under which a command lists its own commands
}

CLI::Option* Argument(CLI::Option* option) { return option->required(); }

CLI::Option* Placeholder(CLI::Option* option, const std::string& placeholder) {
  return option->option_text(placeholder);
}

CLI::Option* Count(CLI::Option* option, const std::string& placeholder, std::uint64_t max) {
  CLI::Validator whole(
      [max](std::string& text) -> std::string {
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        // For an unsigned value from_chars takes no sign or leading blank and reports overflow, so
        // "-1" and a number past 64 bits fail here; "12x" stops at the x, short of end.
        auto [at, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || error != std::errc() || at != end || value > max)
          return "'" + text + "' is not a whole number from 0 to " + std::to_string(max);
        return "";
      },
      "");
  return option->option_text(placeholder)->check(whole);
}

void CheckCommandLine(const CLI::App& app, int argc, const char* const* argv) {
  const CLI::App* level = &app;
  std::string path = app.get_name();
  bool help = false;
  bool optionsEnd = false;  // after "--" every argument is a word
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && IsOptionWord(arg)) {
      const std::string name = arg.substr(0, arg.find('='));
      bool valueGiven = name.size() != arg.size();  // "--masters=10"
      // Looked up at the command reached so far, so where an option stands among the commands
      // matters.
      const CLI::Option* option = level->get_option_no_throw(name);
      if (!option && name[1] != '-' && name.size() > 2)  // "-oFILE": a short option with its value
        if (const CLI::Option* shortOne = level->get_option_no_throw(name.substr(0, 2));
            shortOne && shortOne->get_items_expected_min() > 0) {
          option = shortOne;
          valueGiven = true;
        }
      if (option == nullptr)
        throw UsageError("unknown option '" + name + "'" + DidYouMean(Nearest(name, OptionNames(*level))) + HelpHint(path));
      // A request for help or the version excuses a command line that names no command, checked
      // after the loop.
      if (option == level->get_help_ptr() || option == level->get_version_ptr()) help = true;
      if (option->get_items_expected_min() > 0 && !valueGiven) {  // its value is the next argument
        // A next argument that looks like an option is not taken as the value, so a forgotten
        // value is reported here; "-1" passes and is left to the option's own check.
        if (i + 1 >= argc || IsOptionWord(argv[i + 1]))
          throw UsageError(name + " needs a value: " + name + " " +
                           (option->get_option_text().empty() ? "VALUE" : option->get_option_text()) +
                           (option->get_description().empty() ? "" : ", " + option->get_description()) +
                           HelpHint(path));
        // Skips the value, which would otherwise be looked up as a command.
        ++i;
      }
      continue;
    }
    const std::vector<const CLI::App*> commands = level->get_subcommands({});
    if (commands.empty()) continue;  // an argument of the command
    // The match is exact, letter case included; a word in the wrong case still gets the right name
    // suggested.
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const CLI::App* command) { return command->get_name() == arg; });
    if (found == commands.end())
      throw UsageError("unknown command '" + arg + "'" + DidYouMean(Nearest(arg, CommandNames(commands))) +
                       HelpHint(path));
    level = *found;
    path += " " + level->get_name();
  }
  const std::vector<const CLI::App*> commands = level->get_subcommands({});
  // Stopping at a level that has commands of its own means the last one was left out.
  if (!commands.empty() && !help)
    throw UsageError("name a command" + (level == &app ? "" : " after " + level->get_name()) + ": " +
                     NameList(commands) + HelpHint(path));
}

std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  std::string path = app.get_name();
  // Without a filter get_subcommands gives only the commands parsed, so this follows the ones the
  // user typed.
  for (const CLI::App* level = &app; !level->get_subcommands().empty();) {
    level = level->get_subcommands().front();
    path += " " + level->get_name();
  }
  return error.what() + HelpHint(path);
}

}  // namespace admin
