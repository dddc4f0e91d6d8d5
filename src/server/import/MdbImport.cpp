/*
 * Brings the accounts, entries and stored files of an older installation's database into the store
 * in two phases. The first reads tbUser and tbFile, applies the renames and decides in memory, as
 * a Plan, what comes over and what the report says. The second writes the rows, places the files
 * and commits, in that order; it is skipped for a dry run or without a database. The planning has
 * an order too: renames settle clashes before accounts are judged, refused accounts decide which
 * entries stay behind, and the names gathered from the entries show which files belong to none.
 */
#include "server/import/MdbImport.h"

#include "catalogue/Entries.h"
#include "server/import/MdbReader.h"
#include "store/AccountName.h"
#include "store/CaseFold.h"
#include "store/FilesFolder.h"
#include "store/Password.h"
#include "store/Statements.h"
#include "store/Transaction.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace server {

namespace {

namespace fs = std::filesystem;

using store::Transaction;

struct Account {
  std::string name;
  std::string password;  // the stored form to write
};

// An entry to import, under its key (entry.id) or, when it has none, one the store assigns.
struct ImportedEntry {
  // False when the older key is unusable or taken; writeRows() then inserts the entry in its
  // second pass.
  bool keepsKey = false;
  catalogue::Entry entry;
};

// One copy to make; both paths come from store::storedFilePath.
struct Placement {
  fs::path from, to;
};

// Everything decided before the first write. A dry run builds the same plan and returns its
// report, so both kinds of run count alike.
struct Plan {
  std::vector<Account> accounts;
  std::vector<ImportedEntry> entries;
  std::vector<Placement> files;
  MdbImportReport report;
};

// What the store holds already.
struct Existing {
  // Case-folded names, so look-ups must fold the name first.
  std::set<std::string> accountKeys;
  std::set<std::int64_t> entryKeys;
};

using catalogue::kEntryColumns;
constexpr std::size_t kEntryColumnCount = std::size(kEntryColumns);

// The indexes come back in the order of `names`, whatever the order in the table, so callers
// address a column by its place in their own list. A missing column stops the import while nothing
// has been written.
std::vector<std::size_t> requireColumns(const MdbTable& table, const std::string& tableName,
                                        const std::vector<std::string>& names) {
  std::vector<std::size_t> indexes;
  for (const std::string& name : names) {
    auto index = table.column(name);
    if (!index)
      throw MdbImportError("the table " + tableName + " of the older database has no column " +=
                           name + "; this is not the older installation's database");
    indexes.push_back(*index);
  }
  return indexes;
}

bool allOf(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}

// Values that this program cannot check and would otherwise take for clear passwords: a crypt
// style form ($id$...), or a long hexadecimal or base64 digest.
bool looksLikeForeignStoredForm(std::string_view value) {
  // The store's own form comes first, as it could otherwise match one of the patterns below.
  if (store::isHashedForm(value)) return false;
  if (value.size() >= 3 && value[0] == '$' && value.find('$', 1) != std::string_view::npos)
    return true;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // 32 hexadecimal digits are 16 bytes, the length of an MD5 digest; longer digests match as well.
  if (value.size() >= 32 && allOf(value, hex)) return true;
  // The text without its trailing "=" padding. For a value of nothing but "=", find_last_not_of
  // gives npos, and adding 1 wraps to 0, so the body is empty and the padding test below fails.
  std::string_view body = value.substr(0, value.find_last_not_of('=') + 1);
  auto base64 = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/';
  };
  // Base64 comes in groups of four with at most two "=": a digest of 16 bytes has 22 characters
  // and "==", 24 in all, the shortest value taken here.
  return value.size() >= 24 && value.size() % 4 == 0 && value.size() - body.size() <= 2 &&
         allOf(body, base64);
}

// A stored form that no password matches: the account waits for `netdisk user passwd`.
std::string unopenableForm() {
  // The 32 random bytes are hashed and then dropped, so nobody learns a password that would fit,
  // while the account still has a stored form of the usual kind.
  std::random_device random;
  std::string secret;
  for (int i = 0; i < 32; ++i) secret.push_back(static_cast<char>(random() & 0xFF));
  return store::HashPassword(secret);
}

std::optional<std::int64_t> parseKey(std::string_view text) {
  std::int64_t key = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  // The number must fill the whole text and be positive: "42" gives 42, while "", "42a", " 42",
  // "0" and a number beyond 64 bits give nothing, and the entry gets a new key.
  if (error != std::errc() || end != text.data() + text.size() || key <= 0) return std::nullopt;
  return key;
}

// Tells whether FSize can be compared with a byte count at all; a text such as "3 MB" cannot.
bool isDecimal(std::string_view text) {
  return !text.empty() && allOf(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The date in the store's form yyyy-MM-dd hh:mm:ss: as it is when it has that form, else read as
// year, month, day, hour, minute and second in that order with any separators and one-digit
// fields (2019/7/8 9:05:09); nothing when it is neither.
std::optional<std::string> storeDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
  int used = 0;
  // Eleven conversions are six numbers and five separators; %n is not counted, but its position
  // must be the end of the text, so trailing characters are refused. The two date separators must
  // be equal. 2019/7/8 9:05:09 passes and becomes 2019-07-08 09:05:09, while 2019/7-8 9:05:09 does
  // not. The day is held to 1 to 31 without regard to the month.
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d%n", &year, &s1, &month, &s2, &day,
                  &s3, &hour, &s4, &minute, &s5, &second, &used) != 11 ||
      static_cast<std::size_t>(used) != text.size() || s1 != s2 || s4 != ':' || s5 != ':' ||
      s3 != ' ' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  char formed[80];
  std::snprintf(formed, sizeof formed, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return std::string(formed);
}

bool isTrue(const std::string& value) {
  // Access keeps a true Yes/No value as -1. Whatever is not listed, the empty text included,
  // counts as false, so the entry is not shared.
  return value == "1" || value == "-1" || value == "TRUE" || value == "true" || value == "True";
}

// Takes the key as the text it was, since it may not be a number.
std::string entryName(const std::string& fid, const std::string& title) {
  return "entry " + fid + " (" + title + ")";
}

Existing readExisting(store::Database* database) {
  Existing existing;
  // Without a store nothing can clash, so a dry run can go ahead with empty sets.
  if (!database) return existing;
  for (const auto& row : database->query(store::sql::kAccountNames).rows)
    existing.accountKeys.insert(store::caseFoldedKey(row[0].asText()));
  for (std::int64_t key : database->queryIntegers(store::sql::kEntryKeys))
    existing.entryKeys.insert(key);
  return existing;
}

// Why `name` cannot name an account, or empty when it can (a clash aside).
std::string nameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (store::characterCount(name) > store::kMaxAccountNameLength)
    return "the name is longer than 10 characters (" + std::to_string(store::characterCount(name)) +
           ")";
  if (store::hasHiddenCharacters(name)) return "the name holds characters that do not show";
  return {};
}

// Why the account `name` is not imported, or empty when it is: `twins` are the names of the
// older installation equal to it but for letter case, itself included.
std::string refusal(const std::string& name, const std::vector<std::string>& twins,
                    const Existing& existing) {
  if (std::string problem = nameProblem(name); !problem.empty()) return problem;
  // None of the twins is preferred: with Bob and bob in the older installation both are refused,
  // and a rename of one of them settles it.
  if (twins.size() > 1) {
    std::string reason = "the names";
    for (const std::string& twin : twins) reason += " " + twin;
    return reason + " are equal but for letter case";
  }
  if (existing.accountKeys.contains(store::caseFoldedKey(name)))
    return "an account of that name, letter case aside, is in the store already";
  return {};
}

// The accounts to import; the folded names of those refused.
std::set<std::string> planAccounts(const MdbTable& users, const Existing& existing, Plan& plan) {
  const auto columns = requireColumns(users, "tbUser", {"FUser", "FPSW"});
  // Grouped in a pass of its own, because the first of two twins can only be refused when the
  // second is known.
  std::map<std::string, std::vector<std::string>> byKey;
  for (const auto& row : users.rows)
    byKey[store::caseFoldedKey(row[columns[0]])].push_back(row[columns[0]]);
  std::set<std::string> refused;
  for (const auto& row : users.rows) {
    const std::string& name = row[columns[0]];
    const std::string& password = row[columns[1]];
    const std::string key = store::caseFoldedKey(name);
    const std::string reason = refusal(name, byKey[key], existing);
    if (!reason.empty()) {
      plan.report.refusedAccounts.push_back(name + ": " += reason);
      // Folded, so that planEntries() also finds entries whose owner is written in another letter
      // case.
      refused.insert(key);
      continue;
    }
    if (looksLikeForeignStoredForm(password)) {
      // The account is still imported, with its entries; only its password has to be set anew.
      plan.report.passwordsToSet.push_back(name);
      plan.accounts.push_back({name, unopenableForm()});
    } else {
      plan.accounts.push_back({name, password});
    }
  }
  return refused;
}

// The --rename of `rename`, as a refusal starts.
std::string renameText(const MdbRename& rename) {
  return "--rename " + rename.from + "=" + rename.to + ": ";
}

// Refuses a rename whose old name is no account of the older installation, whose new name cannot
// name an account, or which leaves two accounts, or one and an account in the store, whose
// names are equal letter case aside.
void checkRenames(const std::vector<MdbRename>& renames, const std::vector<std::string>& names,
                  const Existing& existing) {
  std::map<std::string, std::string> newNames;
  for (const MdbRename& rename : renames) {
    // Compares the old names exactly, so Bob and bob may each have a rename of their own.
    if (!newNames.emplace(rename.from, rename.to).second)
      throw MdbImportError(renameText(rename) + rename.from + " is renamed twice");
    if (std::find(names.begin(), names.end(), rename.from) == names.end())
      throw MdbImportError(renameText(rename) + "the older installation has no account named " +
                           rename.from);
    if (std::string problem = nameProblem(rename.to); !problem.empty())
      throw MdbImportError(renameText(rename) + problem);
    if (existing.accountKeys.contains(store::caseFoldedKey(rename.to)))
      throw MdbImportError(renameText(rename) + "an account named " + rename.to +
                           ", letter case aside, is in the store already");
  }
  // The names as they will stand after all renames. Accounts that keep their name go in first, so
  // a clash is reported against the rename that causes it.
  std::map<std::string, std::string> finalNames;  // by folded key: whose name it is
  for (const std::string& name : names) {
    if (!newNames.contains(name))
      finalNames.emplace(store::caseFoldedKey(name),
                         "the account " + name + " of the older installation");
  }
  for (const MdbRename& rename : renames) {
    // A clash between two renames shows here as well: with A=Max and B=max the second finds the
    // key taken, and the message names the first.
    const auto [at, added] = finalNames.emplace(store::caseFoldedKey(rename.to),
                                                "--rename " + rename.from + "=" + rename.to);
    if (!added)
      throw MdbImportError(renameText(rename) + "the new name clashes with " + at->second +
                           ", letter case aside");
  }
}

// Gives each account of `renames` its new name, and its entries' owner too: the entries whose
// FOwner is the old name, or equal to it but for letter case when no other account's is.
void applyRenames(const std::vector<MdbRename>& renames, MdbTable& users, MdbTable& files,
                  const Existing& existing, Plan& plan) {
  // Leaves before the columns are looked up; planAccounts() and planEntries() check them anyway.
  if (renames.empty()) return;
  const std::size_t nameColumn = requireColumns(users, "tbUser", {"FUser"})[0];
  const std::size_t ownerColumn = requireColumns(files, "tbFile", {"FOwner"})[0];
  std::vector<std::string> names;
  std::map<std::string, std::size_t> namesByKey;
  for (const auto& row : users.rows) {
    names.push_back(row[nameColumn]);
    // Counted before any name is changed, as the owner rule below is about the names of the older
    // installation.
    ++namesByKey[store::caseFoldedKey(row[nameColumn])];
  }
  checkRenames(renames, names, existing);
  for (const MdbRename& rename : renames) {
    const std::string key = store::caseFoldedKey(rename.from);
    // With Bob and bob both present, an entry owned by BOB could belong to either, so only an
    // exact match moves. With Bob alone, BOB moves too.
    const bool alone = namesByKey[key] == 1;
    for (auto& row : users.rows)
      if (row[nameColumn] == rename.from) row[nameColumn] = rename.to;
    std::size_t entries = 0;
    for (auto& row : files.rows) {
      std::string& owner = row[ownerColumn];
      if (owner == rename.from || (alone && store::caseFoldedKey(owner) == key)) {
        // Changed in the table that was read, so the planning that follows sees only the new
        // names; the older database file is not written here.
        owner = rename.to;
        ++entries;
      }
    }
    plan.report.otherNotes.push_back("account " + rename.from + " becomes " + rename.to +
                                     ", with its " + std::to_string(entries) + " entries");
  }
}

void noteOverlong(const std::string& fid, const std::vector<std::string>& values, Plan& plan) {
  for (std::size_t c = 0; c < kEntryColumnCount; ++c) {
    const std::size_t length = store::characterCount(values[c]);
    // A width of 0 means that there is no limit to compare with. Values are only reported, never
    // cut, and are measured as the older database has them, before the date is rewritten.
    if (kEntryColumns[c].width == 0 || length <= kEntryColumns[c].width) continue;
    plan.report.overlongValues.push_back("entry " + fid + " " + kEntryColumns[c].name + ": " +
                                         std::to_string(length) + " characters, width " +
                                         std::to_string(kEntryColumns[c].width));
  }
}

void planStoredFile(const MdbImportSource& source, const fs::path& filesFolder,
                    const std::string& fid, const catalogue::Entry& entry, Plan& plan) {
  // An entry without a stored name has no file to bring along, and nothing is reported.
  if (entry.storedName.empty()) return;
  const std::string where = "files/" + entry.category + "/" + entry.storedName;
  auto from = store::storedFilePath(source.files, entry.category, entry.storedName);
  auto to = store::storedFilePath(filesFolder, entry.category, entry.storedName);
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and is turned down below as no plain file. In both cases the entry itself is
  // imported, without its file.
  if (!from || !to || !fs::exists(fs::symlink_status(*from, error))) {
    plan.report.missingFiles.push_back(entryName(fid, entry.title) + ": " + where);
    return;
  }
  // A link could bring in any file of the machine, to be served under files/.
  if (!fs::is_regular_file(fs::symlink_status(*from, error))) {
    plan.report.missingFiles.push_back(entryName(fid, entry.title) + ": " + where +
                                       " is not a plain file; not imported");
    return;
  }
  const auto bytes = fs::file_size(*from, error);
  // A difference is only reported: the file is placed as it is and the entry keeps its FSize.
  if (isDecimal(entry.size) && !error && std::to_string(bytes) != entry.size)
    plan.report.sizeMismatches.push_back(entryName(fid, entry.title) + ": " + where + " holds " +
                                         std::to_string(bytes) + " bytes, FSize says " +
                                         entry.size);
  // Found while planning, before a row or file is written, and in a dry run too. Anything at that
  // path counts, even a broken link.
  if (fs::exists(fs::symlink_status(*to, error)))
    throw MdbImportError(to->string() + " exists already, and the import never replaces a " +
                         "stored file; move it away first");
  plan.files.push_back({*from, *to});
}

// The stored files that entries name, as category/stored name.
std::set<std::string> planEntries(const MdbImportSource& source, const fs::path& filesFolder,
                                  const MdbTable& files, const Existing& existing,
                                  const std::set<std::string>& refusedOwners, Plan& plan) {
  std::vector<std::string> names;
  for (const catalogue::EntryColumn& column : kEntryColumns) names.emplace_back(column.name);
  // The columns are asked for in the order of kEntryColumns, so `values` has that order, and the
  // numbered places below depend on it: 0 is the key, 8 the owner.
  const auto columns = requireColumns(files, "tbFile", names);
  std::set<std::string> named;
  // Starts with the store's keys and takes up each key kept below, so it catches clashes with the
  // store and between two rows alike.
  std::set<std::int64_t> keys = existing.entryKeys;
  for (const auto& row : files.rows) {
    std::vector<std::string> values;
    values.reserve(columns.size());
    for (std::size_t index : columns) values.push_back(row[index]);
    const std::string& fid = values[0];
    const std::optional<std::int64_t> key = parseKey(fid);
    catalogue::Entry entry{.id = key.value_or(0),
                           .title = values[1],
                           .storedName = values[2],
                           .playUrl = values[3],
                           .size = values[4],
                           .date = values[5],
                           .category = values[6],
                           .shared = isTrue(values[7]),
                           .owner = values[8]};
    // Comes before the owner is judged: the file of an entry that stays behind is still named by
    // an entry and must not be reported as unnamed.
    if (!entry.storedName.empty()) named.insert(entry.category + "/" + entry.storedName);
    // Only owners whose account was refused are left out; an owner that is no account at all does
    // not stop its entry. Leaving here also keeps the entry's key free for a later row.
    if (refusedOwners.contains(store::caseFoldedKey(entry.owner))) {
      ++plan.report.entriesOfRefusedAccounts;
      continue;
    }
    // If the store holds key 7, a row with key 7 gets a new one. If two rows have key 9 and the
    // store has none, the first keeps it and the second does not.
    const bool keepsKey = key && keys.insert(*key).second;
    if (!keepsKey) {
      plan.report.otherNotes.push_back(
          entryName(fid, entry.title) +
          ": its key is taken or not a key; the store gives it a new one");
    }
    // A date that cannot be read does not stop the entry; one in another form is rewritten, and
    // the report shows both.
    if (auto date = storeDate(entry.date); !date) {
      plan.report.otherNotes.push_back(entryName(fid, entry.title) + ": FDate " + entry.date +
                                       " is not a date and time; kept as it is");
    } else if (*date != entry.date) {
      plan.report.otherNotes.push_back(entryName(fid, entry.title) + ": FDate " + entry.date +
                                       " becomes " + *date);
      entry.date = *date;
    }
    noteOverlong(fid, values, plan);
    planStoredFile(source, filesFolder, fid, entry, plan);
    // Moves the entry, so it must come after the calls that read it.
    plan.entries.push_back({keepsKey, std::move(entry)});
  }
  return named;
}

void noteUnnamedFiles(const fs::path& folder, const std::set<std::string>& named, Plan& plan) {
  std::error_code error;
  // A missing folder stops the import, since a wrong path would otherwise show only as a long list
  // of missing files.
  if (!fs::is_directory(folder, error))
    throw MdbImportError("no files folder at " + folder.string());
  std::vector<std::string> unnamed;
  for (const auto& category : fs::directory_iterator(folder)) {
    if (!category.is_directory()) {
      unnamed.push_back("files/" + category.path().filename().string());
      continue;
    }
    for (const auto& file : fs::directory_iterator(category.path())) {
      // Built like the names in planEntries(), category, slash, stored name; the two must stay
      // alike or each file would seem unnamed.
      const std::string name =
          category.path().filename().string() + "/" + file.path().filename().string();
      if (!named.contains(name)) unnamed.push_back("files/" + name);
    }
  }
  // Directory iteration has no fixed order; sorting makes two reports of the same folder
  // comparable.
  std::sort(unnamed.begin(), unnamed.end());
  plan.report.unnamedFiles = std::move(unnamed);
}

// The entries that keep their key go first, so that the keys the store assigns to the others,
// and to uploads after the import, follow them.
void writeRows(store::Database& database, const Plan& plan) {
  for (const Account& account : plan.accounts)
    database.execute(store::sql::kAddAccount, {account.name, account.password});
  bool keptKeys = false;
  for (const ImportedEntry& imported : plan.entries) {
    if (!imported.keepsKey) continue;
    catalogue::insertEntry(database, imported.entry);
    keptKeys = true;
  }
  // Must stand between the two loops. With keys 5 and 40 kept, the entries of the second loop are
  // to be numbered after 40 instead of running into one of them.
  if (keptKeys) database.followExplicitKeys("tbFile", "FID");
  for (const ImportedEntry& imported : plan.entries) {
    if (!imported.keepsKey) catalogue::insertEntryWithNewKey(database, imported.entry);
  }
}

void removeAll(const std::vector<fs::path>& files) {
  std::error_code ignored;  // what cannot be removed stays; the rerun then names it
  for (const fs::path& file : files) fs::remove(file, ignored);
}

// Places the files, then brings them to the disk with one sync of each file system they lie on
// (two syncs a file would take minutes for a hundred thousand); on a failure removes those it
// placed and throws.
std::vector<fs::path> placeFiles(const std::vector<Placement>& files) {
  std::vector<fs::path> placed;
  try {
    // A set, so that a folder is synced once however many files went into it: ten files in one
    // category and five in another make two calls.
    std::set<fs::path> folders;
    for (const Placement& file : files) {
      std::error_code error;
      fs::create_directories(file.to.parent_path(), error);
      if (!error) error = store::placeCopyUnsynced(file.from, file.to);
      if (error)
        throw MdbImportError("cannot place " + file.from.string() + " at " + file.to.string() +
                             ": " + error.message());
      // Noted only once the copy has succeeded, so the clean-up never removes a file that this run
      // did not place.
      placed.push_back(file.to);
      folders.insert(file.to.parent_path());
    }
    for (const fs::path& folder : folders) {
      if (const std::error_code error = store::syncFileSystem(folder))
        throw MdbImportError("cannot bring the placed files to the disk (" + folder.string() +
                             "): " + error.message());
    }
  } catch (...) {
    // Covers a failed sync too, when all the copies are in place already. Folders created on the
    // way stay.
    removeAll(placed);
    throw;
  }
  return placed;
}

void append(std::vector<std::string>& lines, const std::string& heading,
            const std::vector<std::string>& items) {
  for (const std::string& item : items) lines.push_back(heading + item);
}

}  // namespace

std::vector<std::string> MdbImportReport::lines(bool dryRun) const {
  // The totals come first, then one line for each item; a list without items adds nothing, so a
  // smooth import gives a single line.
  std::vector<std::string> out;
  const std::string verb = dryRun ? "would import " : "imported ";
  out.push_back(verb + std::to_string(accounts) + " accounts, " + std::to_string(entries) +
                " entries and " + std::to_string(filesPlaced) + " stored files" +
                (dryRun ? " (dry run: nothing written)" : ""));
  append(out, "account not imported: ", refusedAccounts);
  // The advice is given once after all the refused accounts, with the count of their entries taken
  // together.
  if (!refusedAccounts.empty()) {
    out.push_back("  their " + std::to_string(entriesOfRefusedAccounts) +
                  " entries and those entries' files stay behind too. Import again into an empty "
                  "store with --rename OLD=NEW for each of these accounts, giving it a name of at "
                  "most 10 characters that differs from every other in more than letter case: "
                  "the import renames the account and its entries' owner");
  }
  for (const std::string& name : passwordsToSet)
    out.push_back(
        "password to set: " + name +
            ": its old value is another scheme's stored form, which this program cannot "
            "check, so no password opens the account; set one with: netdisk user passwd " += name);
  append(out, "stored file missing: ", missingFiles);
  append(out, "file that no entry names, not imported: ", unnamedFiles);
  append(out, "size differs: ", sizeMismatches);
  append(out, "value longer than its column's width, kept whole: ", overlongValues);
  append(out, "note: ", otherNotes);
  return out;
}

MdbImportReport importMdb(const MdbImportSource& source, store::Database* database,
                          const fs::path& filesFolder, const MdbImportOptions& options) {
  // Both tables are read into memory before the transaction begins, so a failure here comes before
  // the store is touched.
  MdbTable users = readMdbTable(source.mdb, "tbUser");
  MdbTable files = readMdbTable(source.mdb, "tbFile");
  std::optional<Transaction> transaction;
  // Begun before the store is read, so that the clash checks and the rows written after them share
  // one transaction. An empty `transaction` also marks the run that writes nothing.
  if (database && !options.dryRun) transaction.emplace(*database);
  const Existing existing = readExisting(database);
  // Accounts alone or entries alone are enough to refuse. The test holds in a dry run too, which
  // so fails where the real run would.
  if (!options.merge && (!existing.accountKeys.empty() || !existing.entryKeys.empty()))
    throw MdbImportError("the store already holds " + std::to_string(existing.accountKeys.size()) +
                         " accounts and " + std::to_string(existing.entryKeys.size()) +
                         " entries; import into an empty one, or add --merge to import beside "
                         "them");
  Plan plan;
  applyRenames(options.renames, users, files, existing, plan);
  const auto refused = planAccounts(users, existing, plan);
  const auto named = planEntries(source, filesFolder, files, existing, refused, plan);
  noteUnnamedFiles(source.files, named, plan);
  plan.report.accounts = plan.accounts.size();
  plan.report.entries = plan.entries.size();
  plan.report.filesPlaced = plan.files.size();
  // A dry run, or a call without a database, ends here with the full report.
  if (!transaction) return plan.report;

  try {
    writeRows(*database, plan);
  } catch (const store::StoreError& e) {
    throw MdbImportError(std::string("the store refused the import: ") + e.what());
  }
  // After the rows and before the commit: a row the store refuses costs no copying, and no entry
  // is committed before its file is on the disk. When placing fails, placeFiles() removes its own
  // copies and the exception skips the commit.
  const std::vector<fs::path> placed = placeFiles(plan.files);
  try {
    transaction->commit();
  } catch (const std::exception& e) {
    // The entries did not come in, so their files must go again; left behind, they would make the
    // next run stop at a file that exists already.
    removeAll(placed);
    throw MdbImportError(std::string("the store cannot commit the import: ") + e.what());
  }
  return plan.report;
}

}  // namespace server
