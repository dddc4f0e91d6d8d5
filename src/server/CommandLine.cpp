/*
 * Wraps CLI11's parsing so that a mistake gives a short message on stderr and an exit code.
 * parseCommandLine() returns nothing when the program may go on, else the code to exit with. For a
 * bad value it finds the option by searching the error's text, then words the message itself from
 * the option's type and from where the value came. Other parse errors keep CLI11's own text.
 */
#include "server/CommandLine.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace server {

namespace {

constexpr int kUsageError = 2;

// The filter that accepts everything makes CLI11 list the registered commands; without a filter it
// lists only those already parsed.
bool isCommand(CLI::App& cli, std::string_view name) {
  for (const CLI::App* command : cli.get_subcommands([](CLI::App*) { return true; })) {
    if (command->check_name(std::string(name))) return true;
  }
  return false;
}

std::string commandNames(CLI::App& cli) {
  std::string names;
  for (const CLI::App* command : cli.get_subcommands([](CLI::App*) { return true; })) {
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  return names;
}

// Whether `text` names the option `name` as a word of its own ("--db" is not in "--db-pool").
bool mentions(std::string_view text, std::string_view name) {
  // A rejected hit does not end the search: in "--db-pool and --db: bad" the first "--db" is
  // followed by '-', the second by ':' and matches.
  for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    // The end of the text is tested first, which keeps text[end] in range; the cast is there
    // because isalnum is undefined for negative values.
    const std::size_t end = at + name.size();
    if (end == text.size() ||
        (text[end] != '-' && !std::isalnum(static_cast<unsigned char>(text[end])))) {
      return true;
    }
  }
  return false;
}

// The value the command line gives the option ("--port 8080", "--port=8080"), if it does.
std::optional<std::string> givenValue(const CLI::Option& option, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    for (const std::string& name : option.get_lnames()) {
      const std::string flag = "--" + name;
      // An option that is the last word has no value after it and gives an empty string.
      if (word == flag) return i + 1 < argc ? argv[i + 1] : std::string();
      // For "--port=8080" the flag has 6 characters, so the value starts at 7, past the '='.
      if (word.starts_with(flag + "=")) return std::string(word.substr(flag.size() + 1));
    }
  }
  return std::nullopt;
}

// What a value of the option must be, by the kind its type name tells.
std::string expected(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  if (type.starts_with("PORT")) return "a port number (0 to 65535)";
  if (type.find("SIZE") != std::string::npos) {
    return "a size: bytes, or with a unit such as 4GiB or 500MB";
  }
  // Tested before the UINT and INT prefixes: a type such as "UINT:POSITIVE" would otherwise be
  // described as allowing 0.
  if (type.find("POSITIVE") != std::string::npos) return "a whole number above 0";
  if (type.starts_with("UINT")) return "a whole number (0 or more)";
  if (type.starts_with("INT")) return "a whole number";
  return "a value that " + option.get_name() + " takes";
}

// The option of the parsed command that `error` is about, or null.
const CLI::Option* optionOf(CLI::App& cli, const CLI::ParseError& error) {
  // Without a filter this yields only commands that were parsed. Options with no long name, such
  // as positionals, are skipped.
  for (CLI::App* command : cli.get_subcommands()) {
    for (const CLI::Option* option : command->get_options()) {
      if (!option->get_lnames().empty() && mentions(error.what(), option->get_name())) {
        return option;
      }
    }
  }
  return nullptr;
}

// "NETDISK_PORT: 'abc' is not a port number (0 to 65535)", or the option's name in place of
// the variable's when the value came from the command line.
std::string describeValueError(const CLI::Option& option, int argc, char** argv) {
  // The command line is asked first because CLI11 reads the environment variable only for an
  // option not given there.
  if (auto value = givenValue(option, argc, argv)) {
    return option.get_name() + ": '" + *value + "' is not " + expected(option);
  }
  const std::string& variable = option.get_envname();
  const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
  return (value ? variable : option.get_name()) + ": '" + (value ? value : "") + "' is not " +
         expected(option);
}

int usageError(const std::string& message, const std::string& help) {
  std::cerr << "netdisk: " << message << "\nRun '" << help << " --help' for more information.\n";
  return kUsageError;
}

}  // namespace

std::string_view programVersion() {
  return NETDISK_VERSION;
}

std::optional<int> parseCommandLine(CLI::App& cli, int argc, char** argv) {
  cli.set_version_flag("--version", "netdisk " + std::string(programVersion()));
  // Checked before parsing so that the message can list the commands. A first word starting with
  // '-' is an option and is left to the parser.
  if (argc > 1 && argv[1][0] != '-' && !isCommand(cli, argv[1])) {
    return usageError(
        "unknown command '" + std::string(argv[1]) + "' (the commands: " + commandNames(cli) + ")",
        "netdisk");
  }
  try {
    // The callbacks of the chosen commands run inside this call, so what they throw arrives in the
    // handlers below.
    cli.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::RuntimeError& e) {
    // RuntimeError derives from ParseError, so it must be caught first. It carries a command's own
    // exit code, and nothing more is printed here.
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with code 0; exit() prints their text.
    if (e.get_exit_code() == 0) return cli.exit(e);
    std::vector<CLI::App*> parsed = cli.get_subcommands();
    const std::string help = parsed.empty() ? "netdisk" : "netdisk " + parsed.front()->get_name();
    // Only these two kinds concern a value; a missing or surplus argument, for example, is
    // reported with the parser's own words.
    const bool badValue = dynamic_cast<const CLI::ConversionError*>(&e) != nullptr ||
                          dynamic_cast<const CLI::ValidationError*>(&e) != nullptr;
    if (const CLI::Option* option = badValue ? optionOf(cli, e) : nullptr) {
      return usageError(describeValueError(*option, argc, argv), help);
    }
    return usageError(e.what(), help);
  }
}

void addDataOptions(CLI::App& command, std::filesystem::path& root,
                    std::filesystem::path& database) {
  // CLI11 keeps references to `root` and `database`, so both must outlive the parsing. The default
  // shown in the help is captured now, so `root` must already hold it.
  command.add_option("--root", root, "the data folder: files/, cache/, temp/ and the database")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  // No default is captured, since it depends on the root: a path left empty makes databaseFile()
  // choose.
  command
      .add_option("--db", database,
                  "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
}

}  // namespace server
