// The catalogue: its entries (the rows of tbFile), the stored files they name in the files folder
// (<files>/<category>/<stored name>, store/FilesFolder.h), and who may do what with an entry.
// Every door reaches the entries through this layer: the page, files/, the commands and the
// importer. Categories.h holds the categories and the extension rule, StoredNames.h the naming
// of stored files, StoredCopies.h the stored files, Entries.h the writes and look-ups of entries.
//
// Letter case. Two rules hold, each where it stands, and nothing else decides:
//   1. Without regard to letter case (Unicode case folding, store/CaseFold.h): every look-up of
//      the store, through its key columns (the category of a list, the owner of an account's own
//      list, the title and the owner of the same-upload check, the owner of a video entry's
//      edit, the category of a file fetched under files/, whose stored name compares exactly,
//      and the owner whose entries a command counts, passes on or deletes), and whether an
//      account owns an entry (Access::owns).
//   2. Exactly, letter case included: whether an account may change an entry (Access::changes:
//      delete it, share it), and a category against the keys of Categories.h.
// So the account ABC lists the entries of abc among its own, fetches their files, replaces them
// by uploading the same title and size again and edits their video entries, but may neither
// delete nor share them.
//
// The calls keep no state of their own: each may run on any thread, with a database and a list
// that only that thread uses meanwhile.
#pragma once

#include "store/DataSet.h"
#include "store/ListQuery.h"
#include "store/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalogue {

// The table of the entries and its key column, as a store::DataSet over the lists takes them.
inline constexpr const char* kEntryTable = "tbFile";
inline constexpr const char* kEntryKey = "FID";

// One entry, all of it. A video-on-demand entry has category "video", a play address and an
// empty stored name and size; an upload has a stored name and a size and an empty address.
struct Entry {
  std::int64_t id = 0;          // FID
  std::string title = {};       // FTitleName
  std::string storedName = {};  // FResName
  std::string playUrl = {};     // FPlayURL
  std::string size = {};        // FSize: bytes as decimal text
  std::string date = {};        // FDate: yyyy-MM-dd hh:mm:ss, local time
  std::string category = {};    // FType
  bool shared = false;          // FIsShare
  std::string owner = {};       // FOwner
  // FFolderID: the folder (Folders.h) it lies in, 0 for the category itself. Only the WebDAV
  // door shows folders; the page lists a category's entries as one, wherever they lie.
  std::int64_t folderId = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The columns of tbFile that make an entry, in the order of Entry, with the largest length the
// catalogue declares for each text (0: not a text), as an older installation holds them: the
// folder's key, which none has, is not among them. Nothing checks the lengths before a write.
struct EntryColumn {
  const char* name;
  std::size_t width;
};
inline constexpr EntryColumn kEntryColumns[] = {
    {"FID", 0},    {"FTitleName", 50}, {"FResName", 50}, {"FPlayURL", 100}, {"FSize", 100},
    {"FDate", 19}, {"FType", 20},      {"FIsShare", 0},  {"FOwner", 10}};

// The current entry of a list opened from one of the definitions below; every field empty (and
// not shared) when the list is closed or has no current row.
Entry currentEntry(const store::DataSet& list);

// What an account may do with an entry: the one rule of every door. A visitor who is not signed
// in sees the shared entries and nothing else; ask for a signed-in account's name. The empty
// name is a name like any other here (the page, signed out exactly when its name is empty, tests
// that first).
struct Access {
  // Its owner is the account, letter case aside (rule 1): listed among the account's own, its
  // file fetched as its owner, replaced by the account's upload of the same title and size, its
  // video entry edited.
  bool owns = false;
  // It is shared or the account owns it: listed, its stored file fetched.
  bool sees = false;
  // Its owner is the account's name exactly (rule 2): deleted, shared and unshared.
  bool changes = false;

  friend bool operator==(const Access&, const Access&) = default;
};
Access accessOf(const Entry& entry, std::string_view account);

// The names clients make for themselves beside what a person copies (macOS Finder's ".DS_Store"
// and "._name" files, Windows Explorer's "Thumbs.db" and "desktop.ini"), lowered: entries of
// such a title are kept (the WebDAV door takes them, since those clients fail a copy when they
// are refused) but the lists below leave them out, so that the page shows only what a person
// made. A title is one of them when it is one of kClientLitterNames, ASCII letter case aside, or
// begins with kClientLitterPrefix.
inline constexpr std::array<std::string_view, 3> kClientLitterNames = {".ds_store", "thumbs.db",
                                                                       "desktop.ini"};
inline constexpr std::string_view kClientLitterPrefix = "._";
bool isClientLitter(std::string_view title);

// A list of entries as a store::DataSet opens it. Its rows are whole entries (kEntryColumns and
// then FFolderID), newest first (FDate descending, ties by key descending): the order the entry
// table's indexes keep, so that a window of either list is one range of an index. The shared
// entries of a category (rule 1).
store::ListQuery sharedList(std::string category);
// The entries of a category whose owner is `owner`, letter case aside (rule 1).
store::ListQuery ownList(std::string category, std::string owner);

}  // namespace catalogue
