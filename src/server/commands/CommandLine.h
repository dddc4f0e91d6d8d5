// The program's command line as a whole: its version, and what it answers to a command line it
// cannot use.
#pragma once

#include "base/Log.h"
#include "http/Server.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace server {

// Adds --root (NETDISK_ROOT; `root` holds its default) and --db (NETDISK_DB; empty: db.sqlite3
// in the root) to a command that works on the net disk's data.
void addDataOptions(CLI::App& command, std::filesystem::path& root,
                    std::filesystem::path& database);

// Adds --listen (NETDISK_LISTEN: the IP address to listen on; default every interface) and
// --trusted-proxy (NETDISK_TRUSTED_PROXY: the reverse proxies, by address or CIDR block, whose
// X-Forwarded-For and X-Forwarded-Proto are believed; several, by commas or spaces) to `serve`.
void addProxyOptions(CLI::App& serve, http::ServerOptions& network);
// Adds --log-level (NETDISK_LOG_LEVEL): error, warn or info (the default), into `level`, and
// --access-log (NETDISK_ACCESS_LOG: an access line per answer; off by default), into `access`.
void addLogOptions(CLI::App& command, base::LogLevel& level, bool& access);
// Adds --registration (NETDISK_REGISTRATION): open or closed, into `open`.
void addRegistrationOption(CLI::App& serve, bool& open);
// Adds --min-password-length (NETDISK_MIN_PASSWORD_LENGTH): the fewest characters a new
// password may have, into `length` (0, the default: any password, the empty one too).
void addMinPasswordLengthOption(CLI::App& command, std::size_t& length);

// The version of the build, as the project declares it ("0.5").
std::string_view programVersion();

// Adds --version to `cli` and parses. Nothing when the program goes on with the parsed command;
// else the exit code to end with: 0 after --help or --version, the code a command's own
// callback ended with, or 2 for a command line that cannot be used, told on standard error with
// a hint: an unknown command, an option or a NETDISK_* variable (named as such) with a value of
// the wrong kind.
std::optional<int> parseCommandLine(CLI::App& cli, int argc, char** argv);

}  // namespace server
