// The statements the net disk runs against its store, in portable SQL with `?` placeholders.
#pragma once

namespace store::sql {

// The catalogue list of one category: the shared entries, or one owner's. Parameters: the
// category, then true (shared) or the owner's name; newest first.
inline constexpr const char* kSharedList =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner "
    "FROM tbFile WHERE FType = ? AND FIsShare = ? ORDER BY FDate DESC";
inline constexpr const char* kOwnList =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner "
    "FROM tbFile WHERE FType = ? AND FOwner = ? ORDER BY FDate DESC";

// The accounts with a name (sign-in lookup, name taken?). Parameter: the name.
inline constexpr const char* kAccountsByName = "SELECT FUser, FPSW FROM tbUser WHERE FUser = ?";
// A new account. Parameters: the name and the stored password form.
inline constexpr const char* kAddAccount = "INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)";
// Replaces an older stored password form. Parameters: the new form, the name, the old form.
inline constexpr const char* kUpgradePassword =
    "UPDATE tbUser SET FPSW = ? WHERE FUser = ? AND FPSW = ?";

// The same user's entries with a title and a size (upload's duplicate check). Parameters: the
// title, the size as decimal text, the owner.
inline constexpr const char* kSameUpload =
    "SELECT FID, FResName FROM tbFile WHERE FTitleName = ? AND FSize = ? AND FOwner = ?";
// Points an entry at a new stored copy. Parameters: size text, date, stored name, category, key.
inline constexpr const char* kReplaceUpload =
    "UPDATE tbFile SET FSize = ?, FDate = ?, FResName = ?, FType = ? WHERE FID = ?";

// The entry of a stored file, for serving it under files/ to those who may see it. Parameters:
// the category and the stored name.
inline constexpr const char* kEntryByFile =
    "SELECT FType, FResName, FTitleName, FOwner, FIsShare FROM tbFile "
    "WHERE FType = ? AND FResName = ?";

// Renames a video-on-demand entry and sets its play address, if it is the user's. Parameters:
// the name, the address, the key, the owner.
inline constexpr const char* kUpdateVideoEntry =
    "UPDATE tbFile SET FTitleName = ?, FPlayURL = ? WHERE FID = ? AND FOwner = ?";

// The entries that own a stored file (video-on-demand entries have no stored name), by key.
inline constexpr const char* kStoredFiles =
    "SELECT FID, FType, FResName, FTitleName FROM tbFile WHERE FResName <> '' ORDER BY FID";
// Whether an entry still names a stored file. Parameters: the key, the stored name.
inline constexpr const char* kEntryNamesFile =
    "SELECT FID FROM tbFile WHERE FID = ? AND FResName = ?";
// The categories of the entries with a stored name in a category folder; the caller compares
// the category exactly, as the folder's name is. Parameters: the folder's name, the file's.
inline constexpr const char* kEntriesOfFile =
    "SELECT FType FROM tbFile WHERE FType = ? AND FResName = ?";
// A cheap statement that needs the database readable and its tables in place.
inline constexpr const char* kProbe = "SELECT 1 FROM tbUser LIMIT 1";
// SQLite's check of the whole file: one row "ok", or one row per problem.
inline constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";

}  // namespace store::sql
