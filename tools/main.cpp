// duogrid-admin: sets up and checks the aliases and tables Duogrid works on.
// Exit codes: 0 done, 1 failed (or, for check, not ready), 2 the command line is wrong.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "engine/EngineError.h"
#include "tools/AdminError.h"
#include "tools/Commands.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kFooter = R"(Commands:
  duogrid-admin alias set NAME --path DIR   write or update an alias (a folder of SQLite tables)
  duogrid-admin alias list [--names]        print the aliases
  duogrid-admin demo NAME [--empty]         create Main.db and Child.db in the alias's folder
  duogrid-admin check NAME                  say whether Duogrid would work with the alias
  duogrid-admin fill NAME --masters N [--details-per-master K] [--big-master-details B]
Run "duogrid-admin COMMAND --help" for the options of a command.

Exit codes: 0 done, 1 failed (check: the program would not work fully), 2 wrong usage.
Aliases are read from $DUOGRID_ENGINE_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/duogrid/engine.conf.)";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Sets up and checks the aliases and tables Duogrid works on.", "duogrid-admin"};
  app.footer(kFooter);
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("duogrid-admin ") + DUOGRID_VERSION, "Print the version and exit");

  CLI::App* alias = app.add_subcommand("alias", "Write or list the aliases of the engine's alias file");
  alias->require_subcommand(1);
  std::string name, folder;
  CLI::App* aliasSet = alias->add_subcommand("set", "Write the alias NAME (a SQLite folder), or update it");
  aliasSet->add_option("NAME", name, "Alias name (letter case does not matter)")->required();
  aliasSet->add_option("--path", folder, "Folder of the table files; made when missing")->required();
  CLI::App* aliasList = alias->add_subcommand("list", "Print every alias with its driver and path");
  bool namesOnly = false;
  aliasList->add_flag("--names", namesOnly, "Print only the names, one a line");

  CLI::App* demo = app.add_subcommand("demo", "Create Main.db and Child.db with sample records in the alias's folder");
  demo->add_option("NAME", name, "Alias name")->required();
  bool empty = false;
  demo->add_flag("--empty", empty, "Create the tables without records");

  CLI::App* check = app.add_subcommand("check", "Say whether Duogrid would find everything it needs under the alias");
  check->add_option("NAME", name, "Alias name")->required();

  admin::FillOptions fill;
  CLI::App* fillCommand = app.add_subcommand(
      "fill", "Add generated names and lines to the tables (made when missing), in one transaction");
  fillCommand->add_option("NAME", name, "Alias name")->required();
  fillCommand->add_option("--masters", fill.masters, "Number of names in Main.db")
      ->required()
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{10'000'000'000}));
  fillCommand->add_option("--details-per-master", fill.detailsPerMaster, "Lines in Child.db per name")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1'000'000}));
  fillCommand->add_option("--big-master-details", fill.bigMasterDetails,
                          "Lines of the name in the middle instead (0: like the others)")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1'000'000'000}));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int code = app.exit(error);  // prints the help, or the error with a hint
    return code == 0 ? 0 : kUsage;
  }

  try {
    if (*aliasSet) return admin::AliasSet(name, folder);
    if (*aliasList) return admin::AliasList(namesOnly);
    if (*demo) return admin::Demo(name, empty);
    if (*check) return admin::Check(name);
    if (*fillCommand) return admin::Fill(name, fill);
  } catch (const admin::UsageError& error) {
    std::cerr << "duogrid-admin: " << error.what() << '\n';
    return kUsage;
  } catch (const std::exception& error) {
    std::cerr << "duogrid-admin: " << error.what() << '\n';
    return kFailed;
  }
  return kUsage;
}
