// netdisk: serve the net disk, supply its empty database, look after its accounts, back it up,
// check it, or move an older installation into it.
#include "server/ProgramFolders.h"
#include "server/commands/CommandLine.h"
#include "server/commands/EntryCommand.h"
#include "server/commands/ImportMdbCommand.h"
#include "server/commands/OperatingCommands.h"
#include "server/commands/ServeCommands.h"
#include "server/commands/UserCommandLine.h"

#include <CLI/CLI.hpp>

#include <filesystem>

int main(int argc, char** argv) {
  CLI::App cli{"netdisk: a web net disk for the staff of one organisation"};
  cli.require_subcommand(1);

  const std::filesystem::path programFolder =
      std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::filesystem::path defaultRoot = server::defaultRoot(programFolder);
  server::addServeCommand(cli, programFolder, defaultRoot);
  server::addInitDbCommand(cli, defaultRoot);
  server::UserCommandLine userCommand(cli, defaultRoot);
  server::addBackupCommand(cli, defaultRoot);
  server::addCheckCommand(cli, defaultRoot);
  server::addImportMdbCommand(cli, defaultRoot);
  server::addEntryCommand(cli, defaultRoot);

  if (auto exitCode = server::parseCommandLine(cli, argc, argv)) return *exitCode;
  if (userCommand.parsed()) return userCommand.run();
  return 0;
}
