// The accounts from the command line: list, add, passwd, delete and rename, over the store, with
// the rules that registration keeps for names.
#pragma once

#include "store/Database.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// A command refused, with what the operator can do about it.
class UserCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One account as `list` shows it.
struct AccountSummary {
  std::string name;
  std::int64_t entries = 0;
  std::int64_t bytes = 0;  // the sizes of its uploads

  friend bool operator==(const AccountSummary&, const AccountSummary&) = default;
};

// What `delete` does with the entries of the account it removes; without either, an account
// that owns entries is not removed.
struct OwnedEntries {
  std::optional<std::string> reassignTo;  // they pass to this account
  bool deleteFiles = false;               // they go, with their stored copies
};

// Asked for the new password once the rest of a command has been checked.
using PasswordSource = std::function<std::string()>;

class UserCommands {
 public:
  // Both must outlive the commands. `filesFolder` holds the stored copies (store/FilesFolder.h).
  // `add` and `passwd` refuse a password of fewer than `minPasswordLength` characters (code
  // points).
  UserCommands(store::Database& database, std::filesystem::path filesFolder,
               std::size_t minPasswordLength = 0);

  // Every account, ordered by name without regard to case.
  std::vector<AccountSummary> list();
  // Each returns what it did, in a sentence; each throws UserCommandError when refused, with
  // nothing changed. Names compare without regard to case, as at sign-in.
  std::string add(const std::string& name, const PasswordSource& password);
  std::string passwd(const std::string& name, const PasswordSource& password);
  std::string remove(const std::string& name, const OwnedEntries& entries);
  // Renames the account and moves its entries to the new name.
  std::string rename(const std::string& oldName, const std::string& newName);

 private:
  // The account's name as stored; UserCommandError when there is none.
  std::string existing(const std::string& name);
  // UserCommandError unless `name` may name an account that `self` (if any) does not hold yet.
  void checkNewName(const std::string& name, const std::optional<std::string>& self = {});
  // Asks `password` for the new password; UserCommandError when it is too short.
  std::string newPassword(const PasswordSource& password) const;

  store::Database& database_;
  std::filesystem::path filesFolder_;
  std::size_t minPasswordLength_;
};

}  // namespace server
