/*
 * Defines options shared by the program's commands and turns a failed parse into one short message
 * and an exit code. The add functions bind options to the caller's variables by reference, so
 * those variables must outlive the call to parseCommandLine. When a value is refused, the option
 * is found from the library's error text, its value is looked up on the command line or in the
 * environment, and the message says what was expected. Checks run before the callbacks that store
 * values, so the callbacks can use a parse result without testing it again.
 */
#include "server/commands/CommandLine.h"

#include "http/Cidr.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace server {

namespace {

constexpr int kUsageError = 2;
constexpr const char* kAddressText = "an IP address (such as 127.0.0.1 or ::1)";
constexpr const char* kNetworkText =
    "an IP address or a CIDR block (such as 10.0.0.7, 10.0.0.0/8 or fd00::/8)";
// The type name of an option that takes a list, whose check names the entry at fault.
constexpr const char* kNetworkList = "CIDR";

// The entries of a list given with commas or spaces between them.
std::vector<std::string> listEntries(std::string_view text) {
  std::vector<std::string> entries;
  std::string entry;
  for (const char c : std::string(text) + " ") {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!entry.empty()) entries.push_back(std::move(entry));
      // A moved-from string has no specified content, so it is cleared before the next entry.
      entry.clear();
    } else {
      entry += c;
    }
  }
  return entries;
}

std::optional<boost::asio::ip::address> ipAddress(const std::string& text) {
  // The error_code overload reports bad text without throwing, so the option's check can word the
  // message.
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(text, ec);
  if (ec) return std::nullopt;
  return address;
}
constexpr std::string_view kLogLevelType = "LEVEL";
constexpr std::string_view kRegistrationType = "OPEN|CLOSED";

bool isCommand(CLI::App& cli, std::string_view name) {
  // The filter that accepts everything makes CLI11 return the defined commands; without a filter
  // it returns those already parsed, and nothing is parsed yet.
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
  // A rejected match does not end the search, since the name may occur again. For "--db" in
  // "--db-pool: bad" the character after the match is '-', so it is refused; in "--db: bad" it is
  // ':', so it counts.
  for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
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
  // Starts at 1 to skip the program's name. For "--port=8080" the flag "--port" has 6 characters,
  // so the value begins at 7. A flag that is the last word gives an empty value, which differs
  // from no value at all.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    for (const std::string& name : option.get_lnames()) {
      const std::string flag = "--" + name;
      if (word == flag) return i + 1 < argc ? argv[i + 1] : std::string();
      if (word.starts_with(flag + "=")) return std::string(word.substr(flag.size() + 1));
    }
  }
  return std::nullopt;
}

// What a value of the option must be, by the kind its type name tells.
std::string expected(const CLI::Option& option) {
  // CLI11 appends the descriptions of an option's checks to its type name, as in
  // "LEVEL:{error,warn,info}", so most kinds are told by their start. ADDRESS can be compared
  // whole because its check has no description.
  const std::string type = option.get_type_name();
  if (type.starts_with("PORT")) return "a port number (0 to 65535)";
  if (type.starts_with("NODE")) return "a node name: 1 to 32 letters, digits, '-' or '_'";
  if (type.starts_with(kLogLevelType)) return "one of error, warn, info";
  if (type.starts_with(kRegistrationType)) return "open or closed";
  if (type.find("SIZE") != std::string::npos) {
    return "a size: bytes, or with a unit such as 4GiB or 500MB";
  }
  // Must come before the UINT test: a type name that starts with UINT and also holds POSITIVE
  // would otherwise be described as allowing 0.
  if (type.find("POSITIVE") != std::string::npos) return "a whole number above 0";
  if (type.starts_with("UINT")) return "a whole number (0 or more)";
  if (type.starts_with("INT")) return "a whole number";
  if (type == "ADDRESS") return kAddressText;
  if (type == "OLD=NEW") return "OLD=NEW: an account's name, '=', and its new name";
  return "a value that " + option.get_name() + " takes";
}

// The option of the parsed command (or of its parsed command, as `user add`) that `error` is
// about, or null.
const CLI::Option* optionOf(CLI::App& cli, const CLI::ParseError& error) {
  // Without a filter this lists the parsed commands. The recursion comes first, so for `user add`
  // the options of `add` are tried before those of `user`.
  for (CLI::App* command : cli.get_subcommands()) {
    if (const CLI::Option* option = optionOf(*command, error)) return option;
    for (const CLI::Option* option : command->get_options()) {
      // Options without a long name are passed over, as a positional's bare name could turn up in
      // the message by chance.
      if (!option->get_lnames().empty() && mentions(error.what(), option->get_name())) {
        return option;
      }
    }
  }
  return nullptr;
}

// "NETDISK_PORT: 'abc' is not a port number (0 to 65535)", or the option's name in place of
// the variable's when the value came from the command line. For a list, the check's own words
// name the entry at fault.
std::string describeValueError(const CLI::Option& option, const CLI::ParseError& error, int argc,
                               char** argv) {
  if (option.get_type_name() == kNetworkList) {
    // The environment variable is named only when the option has one and is absent from the
    // command line.
    const std::string source = givenValue(option, argc, argv) || option.get_envname().empty()
                                   ? option.get_name()
                                   : option.get_envname();
    const std::string what = error.what();
    const std::string lead = option.get_name() + ": ";
    // CLI11 puts the option's name before the check's words. For a bad entry from the environment,
    // "--trusted-proxy: 'x' is not ..." becomes "NETDISK_TRUSTED_PROXY: 'x' is not ...".
    return source + ": " + (what.starts_with(lead) ? what.substr(lead.size()) : what);
  }
  if (auto value = givenValue(option, argc, argv)) {
    return option.get_name() + ": '" + *value + "' is not " + expected(option);
  }
  const std::string& variable = option.get_envname();
  // An option may have no variable, and a variable may be unset; both end with the option's own
  // name and an empty value in the message.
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

// Returns nothing when the command line parsed and the program should go on, else the exit code to
// end with.
std::optional<int> parseCommandLine(CLI::App& cli, int argc, char** argv) {
  cli.set_version_flag("--version", "netdisk " + std::string(programVersion()));
  // Runs before the parse so that a mistyped command is answered with the list of commands. A
  // first word starting with '-' is left to CLI11, and an empty first word counts as an unknown
  // command.
  if (argc > 1 && argv[1][0] != '-' && !isCommand(cli, argv[1])) {
    return usageError(
        "unknown command '" + std::string(argv[1]) + "' (the commands: " + commandNames(cli) + ")",
        "netdisk");
  }
  try {
    cli.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports --help and --version by throwing, with exit code 0; cli.exit prints their
    // text.
    if (e.get_exit_code() == 0) return cli.exit(e);
    std::vector<CLI::App*> parsed = cli.get_subcommands();
    const std::string help = parsed.empty() ? "netdisk" : "netdisk " + parsed.front()->get_name();
    // Only these two errors concern a value. Others, such as an unknown or missing option, keep
    // the library's wording.
    const bool badValue = dynamic_cast<const CLI::ConversionError*>(&e) != nullptr ||
                          dynamic_cast<const CLI::ValidationError*>(&e) != nullptr;
    if (const CLI::Option* option = badValue ? optionOf(cli, e) : nullptr) {
      return usageError(describeValueError(*option, e, argc, argv), help);
    }
    return usageError(e.what(), help);
  }
}

void addProxyOptions(CLI::App& serve, http::ServerOptions& network) {
  serve
      .add_option_function<std::string>(
          "--listen",
          [&network](const std::string& text) { network.listenAddress = ipAddress(text); },
          "the IP address to listen on (default: every interface)")
      ->envname("NETDISK_LISTEN")
      ->type_name("ADDRESS")
      ->check([](const std::string& text) {
        return ipAddress(text) ? std::string() : "'" + text + "' is not " + kAddressText;
      });
  serve
      .add_option_function<std::vector<std::string>>(
          "--trusted-proxy",
          [&network](const std::vector<std::string>& values) {
            std::vector<http::Cidr> networks;
            for (const std::string& value : values) {
              for (const std::string& entry : listEntries(value)) {
                networks.push_back(*http::Cidr::parse(entry));
              }
            }
            network.trustedProxies = http::TrustedProxies(std::move(networks));
          },
          "reverse proxies (addresses or CIDR blocks) whose X-Forwarded-For names the client "
          "and whose X-Forwarded-Proto tells HTTPS")
      ->envname("NETDISK_TRUSTED_PROXY")
      ->type_name(kNetworkList)
      ->delimiter(',')
      ->check([](const std::string& value) {
        for (const std::string& entry : listEntries(value)) {
          // Names the first bad entry, not the whole list, and describeValueError passes these
          // words on. An empty string tells CLI11 that the value is valid.
          if (!http::Cidr::parse(entry)) return "'" + entry + "' is not " + kNetworkText;
        }
        return std::string();
      });
}

void addDataOptions(CLI::App& command, std::filesystem::path& root,
                    std::filesystem::path& database) {
  // The root must hold its default before this call, because capture_default_str copies it into
  // the help text now. The database's default depends on the root, so its help states it in words.
  command.add_option("--root", root, "the data folder: files/, cache/, temp/ and the database")
      ->envname("NETDISK_ROOT")
      ->capture_default_str();
  command
      .add_option("--db", database,
                  "the database file, or a postgresql:// URI (default: db.sqlite3 in the root)")
      ->envname("NETDISK_DB");
}

void addLogOptions(CLI::App& command, base::LogLevel& level, bool& access) {
  // The callback runs only when a level is given, so the caller's initial value is the default.
  // The membership check is what makes dereferencing parseLogLevel's result possible.
  command
      .add_option_function<std::string>(
          "--log-level", [&level](const std::string& name) { level = *base::parseLogLevel(name); },
          "what goes to the log on standard error: error, warn, or info (the default), which "
          "adds the account and file events")
      ->envname("NETDISK_LOG_LEVEL")
      ->type_name(std::string(kLogLevelType))
      ->check(CLI::IsMember({"error", "warn", "info"}));
  command.add_flag("--access-log", access, "also log a line per request (off by default)")
      ->envname("NETDISK_ACCESS_LOG");
}

void addRegistrationOption(CLI::App& serve, bool& open) {
  // The check admits just the two words, so a value other than "open" means closed. Without the
  // option the caller's value stays.
  serve
      .add_option_function<std::string>(
          "--registration", [&open](const std::string& value) { open = value == "open"; },
          "open: visitors register accounts (the default); closed: only `netdisk user add` "
          "adds them")
      ->envname("NETDISK_REGISTRATION")
      ->type_name(std::string(kRegistrationType))
      ->check(CLI::IsMember({"open", "closed"}));
}

void addMinPasswordLengthOption(CLI::App& command, std::size_t& length) {
  // CLI11 names an unsigned number's type UINT, from which the message for a bad value is worded
  // as a whole number, 0 or more.
  command
      .add_option("--min-password-length", length,
                  "the fewest characters a new password may have (0: any, even none)")
      ->envname("NETDISK_MIN_PASSWORD_LENGTH")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
}

}  // namespace server
