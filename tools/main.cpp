// duogrid-admin: sets up and checks the aliases and tables Duogrid works on.
// Exit codes: 0 done, 1 failed (or, for check, not ready), 2 the command line is wrong.
#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/AliasConfig.h"
#include "engine/EngineError.h"
#include "engine/PgDriver.h"
#include "tools/AdminError.h"
#include "tools/CommandLine.h"
#include "tools/Commands.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kOverview = R"(Commands:
  alias set NAME --path DIR   write or update the alias NAME: a folder of SQLite tables
  alias set NAME --driver postgres (--service NAME | --host H [--port P] [--database D] [--user U])
                              ... or a PostgreSQL database
  alias list [--names]        print the aliases
  alias remove NAME           take the alias NAME out of the alias file (its tables stay)
  demo NAME [--empty]         create Main.db and Child.db, with a few records, in the alias's folder
  check NAME                  say whether Duogrid would find all it needs under the alias
  fill NAME --masters N [--details-per-master K] [--big-master-details B]
                              add generated names and lines, for trying large tables
  export NAME --table TABLE [-o FILE]
                              write a table's records as CSV (to standard output without -o)
  import NAME FILE --table TABLE [--cut]
                              add the records of a CSV file to a table: all of them, or none

"duogrid-admin COMMAND --help" tells more about a command.
Exit codes: 0 done, 1 failed (check: Duogrid would not work fully), 2 wrong usage.
Aliases are read from $DUOGRID_ENGINE_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/duogrid/engine.conf.)";

// Messages go to standard error, so that what a command prints on standard output, such as the
// list of aliases or an exported table, can be piped on without them.
void PrintError(const std::string& message) { std::cerr << "duogrid-admin: " << message << '\n'; }

// Each section the alias file holds twice, with the one used: before any command, since
// every command reads the file. A file that cannot be read is the command's to report.
void WarnOfRepeatedAliases() {
  // Only an EngineError is swallowed here. Another exception passes on to Run, whose try block
  // encloses the call, and ends the program with exit code 1 before a command has started.
  try {
    for (const std::string& notice : engine::AliasConfig::LoadDefault().Notices()) PrintError("warning: " + notice);
  } catch (const engine::EngineError&) {
  }
}

// What the command line asked for: the command given (the others stay unparsed) and its options.
struct Request {
  // The CLI::App objects belong to the app in main, so these pointers hold only as long as it
  // lives. An App converts to true once its command was parsed, which is what Run tests. The
  // pointers stay null until the three Add functions have run.
  CLI::App* aliasSet = nullptr;
  CLI::App* aliasList = nullptr;
  CLI::App* aliasRemove = nullptr;
  CLI::App* demo = nullptr;
  CLI::App* check = nullptr;
  CLI::App* fill = nullptr;
  CLI::App* exportTable = nullptr;
  CLI::App* importTable = nullptr;
  // Also bound to the NAME of alias remove, export and import; alias set writes to alias.name
  // instead. One field can serve several commands because main and the alias command both require
  // exactly one subcommand, so a single NAME is parsed in a run.
  std::string name;  // the alias of demo, check and fill
  admin::AliasOptions alias;
  std::string password;  // only to say why an alias holds none
  bool namesOnly = false;
  bool empty = false;
  admin::FillOptions fillOptions;
  admin::ExportOptions exportOptions;
  admin::ImportOptions importOptions;
};

// How `alias set --help` describes the option of a server key (one without a text here
// is described by its libpq keyword).
struct ServerOptionHelp {
  std::string placeholder;
  std::string text;
};
ServerOptionHelp HelpOf(const engine::ServerKey& key) {
  // A key without an entry falls through to the plain "VALUE" text below, so a key added to
  // engine::kServerKeys gets a working option without a change here. The map's keys are views of
  // string literals, which outlive it.
  static const std::map<std::string_view, ServerOptionHelp> help = {
      {"SERVICE", {"NAME", "the section of libpq's service file (pg_service.conf)"}},
      {"HOST", {"HOST", "the server's host name, or the folder of its Unix socket"}},
      {"PORT", {"PORT", "the server's port"}},
      {"DATABASE", {"NAME", "the database on the server"}},
      {"USER", {"NAME", "the user to log in as"}},
      {"SSLMODE", {"MODE", "libpq's sslmode: disable, prefer, require, verify-ca, verify-full"}}};
  auto it = help.find(key.key);
  return it != help.end() ? it->second : ServerOptionHelp{"VALUE", std::string("libpq's ") + key.keyword};
}

// Turns the key's name into a long option: "SSLMODE" gives "--sslmode". Only A to Z are lowered,
// by arithmetic and so whatever the locale; another character in a key passes unchanged.
std::string Option(const engine::ServerKey& key) {
  std::string option = std::string("--") + key.key;
  for (char& c : option)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return option;
}

// Each option keeps a reference to its field in r and writes to it when main's app parses the
// command line. So r must neither move nor go away between this call and the end of the parse.
void AddAliasCommands(CLI::App& app, Request& r) {
  CLI::App* alias = app.add_subcommand("alias", "Writes or lists the aliases of the alias file.");
  // `duogrid-admin alias` alone is thereby a parse error, which Parse turns into exit code 2; Run
  // needs no branch for the bare alias command.
  alias->require_subcommand(1);
  r.aliasSet = alias->add_subcommand(
      "set", "Writes the alias NAME for the SQLite tables in DIR, or points it there; makes DIR when missing.\n"
             "With --driver postgres, the alias names a PostgreSQL database instead: a section of libpq's\n"
             "service file, or its host, port, database and user. Never a password: libpq's ~/.pgpass\n"
             "supplies it, or Duogrid asks for it. Other aliases, and other settings of this one, are kept.");
  admin::Argument(r.aliasSet->add_option("NAME", r.alias.name, "the alias (letter case does not matter)"));
  admin::Placeholder(r.aliasSet->add_option("--path", r.alias.folder, "the folder of the table files (SQLite)"), "DIR");
  admin::Placeholder(r.aliasSet->add_option("--driver", r.alias.driver, "sqlite (the default) or postgres"),
                     "sqlite|postgres");
  // An option for each key the engine reads from a server alias: --service for SERVICE, ..
  for (const engine::ServerKey& key : engine::kServerKeys) {
    // The option writes through the reference that server[key.key] returns here, before the parse.
    // The container therefore has to keep its elements in place while the loop goes on to add the
    // later keys.
    const ServerOptionHelp help = HelpOf(key);
    admin::Placeholder(r.aliasSet->add_option(Option(key), r.alias.server[key.key], help.text), help.placeholder)
        ->group("Server");
  }
  // The empty group keeps the option out of the help. It is accepted all the same, so that Run can
  // answer with the advice about ~/.pgpass; without it the user would only learn that the option
  // is unknown.
  r.aliasSet->add_option("--password", r.password)->group("");  // only to say why there is none
  r.aliasList = alias->add_subcommand("list", "Prints every alias with its driver and folder.");
  r.aliasList->add_flag("--names", r.namesOnly, "print only the names, one a line");
  r.aliasRemove = alias->add_subcommand(
      "remove", "Takes the alias NAME out of the alias file, with any later section of the same name.\n"
                "Its tables, or its database, are left as they are.");
  admin::Argument(r.aliasRemove->add_option("NAME", r.name, "the alias (letter case does not matter)"));
}

void AddTableCommands(CLI::App& app, Request& r) {
  r.demo = app.add_subcommand(
      "demo", "Creates Main.db and Child.db with a few sample names and lines in the alias's folder.\n"
              "An existing table file is never replaced: then nothing is created.");
  admin::Argument(r.demo->add_option("NAME", r.name, "the alias"));
  r.demo->add_flag("--empty", r.empty, "create the tables without records");

  r.check = app.add_subcommand(
      "check", "Opens the alias and its tables as Duogrid does and says, line by line, whether all it needs\n"
               "is there, with the fix for what is not. Exits with 1 when Duogrid would not work fully.");
  admin::Argument(r.check->add_option("NAME", r.name, "the alias"));

  // Nothing below sets a default: an option left out leaves its field as FillOptions initialises
  // it. The defaults named in the help texts (10 and 0) are mere words and have to be kept in step
  // with that struct by hand.
  admin::FillOptions& fill = r.fillOptions;
  r.fill = app.add_subcommand(
      "fill", "Adds generated names to Main.db and lines to Child.db (each made when missing), committed\n"
              "in batches. A fill that was stopped is finished by running the same command again.");
  admin::Argument(r.fill->add_option("NAME", r.name, "the alias"));
  admin::Count(r.fill->add_option("--masters", fill.masters, "how many names to add")->required(), "N",
               10'000'000'000);
  admin::Count(r.fill->add_option("--details-per-master", fill.detailsPerMaster, "lines per name (default 10)"), "K",
               1'000'000);
  admin::Count(r.fill->add_option("--big-master-details", fill.bigMasterDetails,
                                  "lines of the name in the middle instead (default 0: as many as the others)"),
               "B", 1'000'000'000);
  // Not in the help: small batches let the tests stop a fill between commits.
  admin::Count(r.fill->add_option("--batch-records", fill.batchRecords), "R", 1'000'000'000)->group("");
}

void AddTransferCommands(CLI::App& app, Request& r) {
  r.exportTable = app.add_subcommand(
      "export", "Writes the records of a table as CSV (RFC 4180, UTF-8): a header of its field names, then a\n"
                "record a line in the table's order; a blank as an empty field, the empty text as \"\".");
  admin::Argument(r.exportTable->add_option("NAME", r.name, "the alias"));
  // Being required, a missing --table ends in Parse with exit code 2, before the alias or a table
  // has been opened. The same holds for import below.
  admin::Placeholder(r.exportTable->add_option("--table", r.exportOptions.table, "the table: Main.db or Child.db")
                         ->required(),
                     "TABLE");
  admin::Placeholder(r.exportTable->add_option("-o,--output", r.exportOptions.output,
                                               "the file to write (default: standard output)"),
                     "FILE");

  r.importTable = app.add_subcommand(
      "import", "Adds the records of a CSV file to a table, checked as the program checks a post; all of\n"
                "them or, when one is refused, none. The header names the fields (in any letter case).");
  admin::Argument(r.importTable->add_option("NAME", r.name, "the alias"));
  admin::Argument(r.importTable->add_option("FILE", r.importOptions.file, "the CSV file"));
  admin::Placeholder(r.importTable->add_option("--table", r.importOptions.table, "the table: Main.db or Child.db")
                         ->required(),
                     "TABLE");
  r.importTable->add_flag("--cut", r.importOptions.cut,
                          "cut a text longer than its field to fit, as the window does, instead of refusing the file");
}

// The exit code of a command line that ends here (help, version, wrong usage); nothing to go on.
std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
  // CLI11 reports --help and --version by throwing too, and both of those types derive from
  // ParseError. Their handlers must stand before the one for ParseError, or a request for help
  // would end as wrong usage with exit code 2.
  try {
    // Looks at the raw arguments before CLI11 does, so what it refuses gets its own UsageError
    // text and not the parser's. At this point no field of the Request has been written.
    admin::CheckCommandLine(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // help() on the main app hands on to the subcommand parsed so far, so this one line serves
    // both `duogrid-admin --help` and `duogrid-admin fill --help`.
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << '\n';
    return 0;
  } catch (const CLI::ParseError& error) {
    PrintError(admin::ParseErrorText(app, error));
    return kUsage;
  } catch (const admin::UsageError& error) {
    PrintError(error.what());
    return kUsage;
  }
  return std::nullopt;
}

// Runs the one command that was parsed and turns its failure into an exit code. It dereferences
// every command pointer up to the one that matches, so it may be called only after all commands
// were added and Parse returned nullopt.
int Run(const Request& r) {
  try {
    WarnOfRepeatedAliases();
    if (*r.aliasSet) {
      // Asks whether the option was given, not what r.password holds. get_option throws when no
      // option has that name, so the name here must stay the same as in AddAliasCommands. The
      // UsageError is caught below and gives exit code 2, with the alias file not yet written.
      if (!r.aliasSet->get_option("--password")->empty())
        throw admin::UsageError("an alias never holds a password: put it in ~/.pgpass (libpq's password file), "
                                "or let Duogrid ask for it when it connects");
      return admin::AliasSet(r.alias);
    }
    if (*r.aliasList) return admin::AliasList(r.namesOnly);
    if (*r.aliasRemove) return admin::AliasRemove(r.name);
    if (*r.demo) return admin::Demo(r.name, r.empty);
    if (*r.check) return admin::Check(r.name);
    if (*r.fill) return admin::Fill(r.name, r.fillOptions);
    if (*r.exportTable) return admin::Export(r.name, r.exportOptions);
    if (*r.importTable) return admin::Import(r.name, r.importOptions);
  } catch (const admin::UsageError& error) {
    PrintError(error.what());
    return kUsage;
  } catch (const engine::EngineError& error) {
    // EngineErrorText is used here in place of what(), so an engine error can be told in more
    // detail than the plain text of the general handler. That handler has to stay last: in front
    // it would also take the errors derived from std::exception, and a usage error among them
    // would exit with 1 instead of 2.
    PrintError(admin::EngineErrorText(error));
    return kFailed;
  } catch (const std::exception& error) {
    PrintError(error.what());
    return kFailed;
  }
  // Parse has already refused a command line without a command, so this is reached only by a
  // command that was registered but has no branch above. A new command needs both.
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"duogrid-admin sets up and checks the aliases and tables Duogrid works on.", "duogrid-admin"};
  admin::PrepareHelp(app);
  app.set_version_flag("--version", std::string("duogrid-admin ") + DUOGRID_VERSION, "print the version");
  app.require_subcommand(1);
  // One Request goes through all three Add functions, is filled during Parse and is then read by
  // Run. A copy made in between would miss what the options write.
  Request request;
  AddAliasCommands(app, request);
  AddTableCommands(app, request);
  AddTransferCommands(app, request);
  app.footer(kOverview);  // after the commands: each copies its parent's footer when it is made
  // The optional tells "ended with code 0", as after --help, from "go on". So the test is whether
  // there is a value, not whether the value is nonzero.
  if (const std::optional<int> ended = Parse(app, argc, argv)) return *ended;
  return Run(request);
}
