// The program's `user` command: the accounts from the command line (server/UserCommands.h).
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace server {

class UserCommandLine {
 public:
  // Adds `user` with its commands and options to `cli`; the root defaults to `defaultRoot`.
  UserCommandLine(CLI::App& cli, const std::filesystem::path& defaultRoot);

  bool parsed() const { return user_->parsed(); }
  // Runs the command that was parsed against the database of the options: 0 when done, 1
  // after saying on standard error why not.
  int run();

 private:
  int runOn(const std::filesystem::path& database);

  CLI::App* user_;
  CLI::App* list_;
  CLI::App* add_;
  CLI::App* passwd_;
  CLI::App* delete_;
  CLI::App* rename_;
  std::filesystem::path root_;
  std::filesystem::path database_;
  std::string name_;
  std::string newName_;
  std::optional<std::string> reassignTo_;
  bool deleteFiles_ = false;
  std::size_t minPasswordLength_ = 0;
};

}  // namespace server
