/*
 * Declares the `user` command for CLI11 and, once the line is parsed, turns it into one call on
 * UserCommands. The constructor binds the options to members; run() works out the database,
 * refuses a missing SQLite file, upgrades the tables and hands over to runOn(), which opens the
 * store and prints the result. An exception from the existence check onwards ends in run() as one
 * line on standard error and exit code 1.
 */
#include "UserCommandLine.h"

#include "CommandLine.h"
#include "PasswordInput.h"
#include "UserCommands.h"
#include "server/DatabaseFile.h"

#include "store/DatabaseLocation.h"

#include <iostream>

#include <unistd.h>

namespace server {

UserCommandLine::UserCommandLine(CLI::App& cli, const std::filesystem::path& defaultRoot)
    : root_(defaultRoot) {
  user_ = cli.add_subcommand("user", "list, add, change, delete or rename accounts");
  // Exactly one command must follow, which is what lets runOn() test them one after another.
  user_->require_subcommand(1);
  addDataOptions(*user_, root_, database_);
  list_ = user_->add_subcommand("list", "every account with its entries and their bytes");
  add_ = user_->add_subcommand("add",
                               "add an account; the password is read from the terminal "
                               "or the first line of standard input");
  // CLI11 writes to the members it was given, so this object must stay where it is until parsing
  // is over. Four commands share `name_`, since only one of them can be parsed.
  add_->add_option("NAME", name_, "the account name")->required();
  passwd_ = user_->add_subcommand("passwd", "set an account's password, read as for add");
  passwd_->add_option("NAME", name_, "the account name")->required();
  for (CLI::App* command : {add_, passwd_})
    addMinPasswordLengthOption(*command, minPasswordLength_);
  delete_ = user_->add_subcommand("delete", "delete an account");
  delete_->add_option("NAME", name_, "the account name")->required();
  auto* reassign =
      delete_->add_option("--reassign", reassignTo_, "pass its entries to this account");
  delete_->add_flag("--delete-files", deleteFiles_, "delete its entries and their stored files")
      ->excludes(reassign);
  rename_ = user_->add_subcommand("rename", "rename an account; its entries follow");
  rename_->add_option("OLD", name_, "the account's name")->required();
  rename_->add_option("NEW", newName_, "its new name")->required();
  // Lets an option of `user` itself also stand after the command's name.
  for (CLI::App* command : {list_, add_, passwd_, delete_, rename_}) command->fallthrough();
}

int UserCommandLine::run() {
  const std::filesystem::path database = databaseFile(root_, database_);
  try {
    // A PostgreSQL URI is no path, so existence is tested for a file only.
    if (!store::isPostgresUri(database.native()) && !std::filesystem::exists(database)) {
      throw UserCommandError("no database at " + database.string() +
                             "; make one with netdisk init-db");
    }
    store::upgradeStoreSchema(database);
    return runOn(database);
  } catch (const std::exception& e) {
    std::cerr << "netdisk: " << e.what() << '\n';
    return 1;
  }
}

int UserCommandLine::runOn(const std::filesystem::path& database) {
  auto connection = store::openStore(database);
  UserCommands commands(*connection, root_ / "files", minPasswordLength_);
  if (list_->parsed()) {
    std::cout << "name\tentries\tbytes\n";
    for (const AccountSummary& account : commands.list())
      std::cout << account.name << '\t' << account.entries << '\t' << account.bytes << '\n';
    return 0;
  }
  // Called by add() and passwd() only after the name has been checked, so a refused name prompts
  // for nothing.
  auto password = [this] { return readNewPassword(std::cin, STDIN_FILENO, std::cerr, name_); };
  std::string done;
  if (add_->parsed()) done = commands.add(name_, password);
  if (passwd_->parsed()) done = commands.passwd(name_, password);
  if (delete_->parsed()) done = commands.remove(name_, {reassignTo_, deleteFiles_});
  if (rename_->parsed()) done = commands.rename(name_, newName_);
  std::cout << "netdisk: " << done << '\n';
  return 0;
}

}  // namespace server
