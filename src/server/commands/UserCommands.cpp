/*
 * Changes accounts through statements on the store and, when a deletion takes the files along,
 * removes stored copies below `filesFolder_`. A changing command first looks the account up or
 * checks the new name, then writes, logs an event and returns a sentence for the operator.
 * remove() and rename() touch several kinds of rows, so each does its reading and writing in one
 * transaction, and a refusal by exception leaves before the commit.
 */
#include "UserCommands.h"

#include "base/Log.h"
#include "catalogue/Entries.h"
#include "catalogue/Folders.h"
#include "store/AccountName.h"
#include "store/CaseFold.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "store/Transaction.h"

#include <iostream>

namespace server {

namespace {

using store::Transaction;

std::string entriesText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// ", its 3 folders", or nothing without a folder.
std::string foldersText(std::int64_t count) {
  // Without folders the caller's sentence stays as it was; 1 gives " and its 1 folder", 3 gives "
  // and its 3 folders".
  if (count == 0) return {};
  return " and its " + std::to_string(count) + (count == 1 ? " folder" : " folders");
}

}  // namespace

UserCommands::UserCommands(store::Database& database, std::filesystem::path filesFolder,
                           std::size_t minPasswordLength)
    : database_(database),
      filesFolder_(std::move(filesFolder)),
      minPasswordLength_(minPasswordLength) {}

std::vector<AccountSummary> UserCommands::list() {
  std::vector<AccountSummary> accounts;
  for (const auto& row : database_.query(store::sql::kAccountSummaries).rows) {
    // The order of the columns in kAccountSummaries must stay name, entries, bytes.
    accounts.push_back({row[0].asText(), row[1].asInt(), row[2].asInt()});
  }
  return accounts;
}

std::string UserCommands::existing(const std::string& name) {
  auto rows = database_.query(store::sql::kAccountsByName, {name}).rows;
  if (rows.empty()) throw UserCommandError("no account is named " + name);
  // The stored spelling, not the one typed: for an account Bob, "bob" gives "Bob". Callers use
  // this result in their later statements and messages.
  return rows.front().front().asText();
}

void UserCommands::checkNewName(const std::string& name, const std::optional<std::string>& self) {
  if (name.empty()) throw UserCommandError("an account name cannot be empty");
  // The name is not repeated: it would put those characters on the operator's terminal.
  if (store::hasHiddenCharacters(name)) {
    throw UserCommandError("the name holds a control character or an invisible one");
  }
  // Counted in characters, not bytes, so a name in a non-Latin script may be as long as a Latin
  // one. The hidden characters are ruled out by now, so the messages from here on may show the
  // name.
  const std::size_t length = store::characterCount(name);
  if (length > store::kMaxAccountNameLength) {
    throw UserCommandError("the name " + name + " has " + std::to_string(length) +
                           " characters, more than " +
                           std::to_string(store::kMaxAccountNameLength));
  }
  auto rows = database_.query(store::sql::kAccountsByName, {name}).rows;
  if (rows.empty()) return;
  const std::string holder = rows.front().front().asText();
  // Lets an account change only the letter case of its own name, as from bob to Bob, where the
  // holder found is the account itself.
  if (self && store::caseFoldedKey(*self) == store::caseFoldedKey(holder)) return;
  throw UserCommandError("the name " + name + " is taken by the account " + holder +
                         " (names compare without regard to case)");
}

std::string UserCommands::newPassword(const PasswordSource& password) const {
  std::string given = password();
  const std::size_t length = store::characterCount(given);
  if (length < minPasswordLength_) {
    throw UserCommandError("the password has " + std::to_string(length) +
                           (length == 1 ? " character" : " characters") + ", fewer than " +
                           std::to_string(minPasswordLength_) + "; nothing was changed");
  }
  return given;
}

std::string UserCommands::add(const std::string& name, const PasswordSource& password) {
  // Checked before the password is asked for and hashed; the database may still find a duplicate
  // afterwards.
  checkNewName(name);
  const std::string stored = store::HashPassword(newPassword(password));
  try {
    database_.execute(store::sql::kAddAccount, {name, stored});
  } catch (const store::StoreError& error) {
    // Taken meanwhile, by a registration or another command.
    if (error.kind() == store::StoreError::Kind::Duplicate) checkNewName(name);
    // Reached when the error is no duplicate, or when the name has become free again since, so
    // that the second check found nothing to refuse. Otherwise that check has already thrown the
    // message that names the holder.
    throw;
  }
  base::log(base::LogLevel::info, "user_added", {{"user", name}});
  return "added the account " + name;
}

std::string UserCommands::passwd(const std::string& name, const PasswordSource& password) {
  const std::string account = existing(name);
  const std::string stored = store::HashPassword(newPassword(password));
  // No row changed means that the account went away while the password was being typed.
  if (database_.execute(store::sql::kSetPassword, {stored, account}) == 0) {
    throw UserCommandError("no account is named " + name);
  }
  base::log(base::LogLevel::info, "password_set", {{"user", account}});
  return "set the password of " + account;
}

std::string UserCommands::remove(const std::string& name, const OwnedEntries& entries) {
  // The command line excludes the pair already; this keeps the rule for other callers.
  if (entries.reassignTo && entries.deleteFiles) {
    throw UserCommandError("give either --reassign or --delete-files, not both");
  }
  // Opened before the first look-up, so that the count of entries, the decision and the deletions
  // belong together.
  Transaction transaction(database_);
  const std::string account = existing(name);
  std::optional<std::string> heir;
  if (entries.reassignTo) {
    heir = existing(*entries.reassignTo);
    // Otherwise the entries would pass to the very account that is deleted below.
    if (store::caseFoldedKey(*heir) == store::caseFoldedKey(account)) {
      throw UserCommandError("the entries of " + account + " cannot pass to " + account +
                             " itself");
    }
  }
  const std::int64_t owned = catalogue::countEntriesOf(database_, account);
  // An account without entries needs neither option.
  if (owned > 0 && !heir && !entries.deleteFiles) {
    throw UserCommandError("the account " + account + " owns " + entriesText(owned) +
                           "; give --reassign OTHER to pass them to another account, or "
                           "--delete-files to delete them with their stored files");
  }
  // Filled only when the entries are deleted; the copies themselves are removed after the commit,
  // because a transaction cannot bring a removed file back.
  std::vector<catalogue::StoredFile> files;
  if (heir) {
    catalogue::passEntriesOn(database_, account, *heir);
  } else if (entries.deleteFiles) {
    files = catalogue::deleteEntriesOf(database_, account);
  }
  // Folders only group an account's entries for WebDAV: they go with it, and entries passed on
  // lie in their categories themselves, where no name of the heir's folders can clash.
  const std::int64_t folders = catalogue::deleteFoldersOf(database_, account);
  database_.execute(store::sql::kDeleteAccount, {account});
  transaction.commit();
  std::string done = "deleted the account " + account + foldersText(folders);
  if (owned == 0) {
    base::log(base::LogLevel::info, "user_deleted", {{"user", account}, {"entries", 0}});
    return done;
  }
  if (heir) {
    base::log(base::LogLevel::info, "user_deleted",
              {{"user", account}, {"entries", owned}, {"reassigned_to", *heir}});
    return done + "; its " + entriesText(owned) + " now belong to " + *heir;
  }
  // The entries went first: a copy that cannot be removed is left over, never an entry
  // without its copy.
  const std::size_t removed = catalogue::removeStoredFiles(
      filesFolder_, files, [](const std::filesystem::path& path, const std::error_code& error) {
        // A copy that cannot be removed is reported and the command goes on, as the account is
        // gone already. With 3 entries, 2 stored files and one such failure, the result reads
        // "with its 3 entries and 1 of 2 stored files".
        std::cerr << "netdisk: cannot remove " << path.string() << ": " << error.message() << '\n';
      });
  base::log(base::LogLevel::info, "user_deleted",
            {{"user", account}, {"entries", owned}, {"files_removed", removed}});
  return done + " with its " + entriesText(owned) + " and " + std::to_string(removed) + " of " +
         std::to_string(files.size()) + " stored files";
}

std::string UserCommands::rename(const std::string& oldName, const std::string& newName) {
  Transaction transaction(database_);
  const std::string account = existing(oldName);
  // Passing the account itself keeps a mere change of letter case from counting as a clash.
  checkNewName(newName, account);
  database_.execute(store::sql::kRenameAccount, {newName, account});
  const std::int64_t moved = catalogue::passEntriesOn(database_, account, newName);
  try {
    catalogue::passFoldersOn(database_, account, newName);
  } catch (const store::StoreError& error) {
    // Only folders left by a name no account holds can be in the way.
    if (error.kind() != store::StoreError::Kind::Duplicate) throw;
    // Thrown before the commit, so the new account name and the entries moved above are given up
    // too.
    throw UserCommandError("folders of " + account + " and folders of the name " + newName +
                           " have the same names in one place; nothing was changed");
  }
  transaction.commit();
  base::log(base::LogLevel::info, "user_renamed",
            {{"user", account}, {"to", newName}, {"entries", moved}});
  return "renamed the account " + account + " to " + newName + ", with its " + entriesText(moved);
}

}  // namespace server
