// The statements the net disk runs against its store, in portable SQL with `?` placeholders.
// Names, owners, titles and categories compare without regard to case through their key columns
// (schema.sql): `key = casefold(?)`, and every statement that writes such a text writes its key
// too (store/KeyColumns.h), as `casefold(?N)` of the same parameter.
#pragma once

namespace store::sql {

// The accounts with a name (sign-in lookup, name taken?). Parameter: the name.
inline constexpr const char* kAccountsByName =
    "SELECT FUser, FPSW FROM tbUser WHERE FUserKey = casefold(?)";
// A new account. Parameters: the name and the stored password form.
inline constexpr const char* kAddAccount =
    "INSERT INTO tbUser (FUser, FPSW, FUserKey) VALUES (?1, ?2, casefold(?1))";
// Replaces an older stored password form. Parameters: the new form, the name, the old form.
inline constexpr const char* kUpgradePassword =
    "UPDATE tbUser SET FPSW = ? WHERE FUserKey = casefold(?) AND FPSW = ?";

// The same user's entries with a title and a size (upload's duplicate check). Parameters: the
// title, the size as decimal text, the owner.
inline constexpr const char* kSameUpload =
    "SELECT FID, FResName FROM tbFile "
    "WHERE FTitleKey = casefold(?) AND FSize = ? AND FOwnerKey = casefold(?)";
// Points an entry at a new stored copy. Parameters: size text, date, stored name, category, key.
inline constexpr const char* kReplaceUpload =
    "UPDATE tbFile SET FSize = ?1, FDate = ?2, FResName = ?3, FType = ?4, FTypeKey = casefold(?4) "
    "WHERE FID = ?5";

// The entry of a stored file, for serving it under files/ to those who may see it. Parameters:
// the category and the stored name.
inline constexpr const char* kEntryByFile =
    "SELECT FType, FResName, FTitleName, FOwner, FIsShare FROM tbFile "
    "WHERE FTypeKey = casefold(?) AND FResName = ?";

// Renames a video-on-demand entry and sets its play address, if it is the user's. Parameters:
// the name, the address, the key, the owner.
inline constexpr const char* kUpdateVideoEntry =
    "UPDATE tbFile SET FTitleName = ?1, FTitleKey = casefold(?1), FPlayURL = ?2 "
    "WHERE FID = ?3 AND FOwnerKey = casefold(?4)";

// The accounts with the number of their entries and those entries' bytes, by name. A size
// that is not 1 to 18 decimal digits (empty for video-on-demand, anything from an import)
// counts as 0 bytes on both engines: PostgreSQL refuses to cast it, SQLite would take a numeric
// prefix; 18 digits always fit the cast. trim(text, characters) is btrim on PostgreSQL. No
// parameters.
inline constexpr const char* kAccountSummaries =
    "SELECT FUser, coalesce(owned.entries, 0), coalesce(owned.bytes, 0) FROM tbUser "
    "LEFT JOIN (SELECT FOwnerKey, count(*) AS entries, "
    "sum(CASE WHEN FSize <> '' AND length(FSize) <= 18 AND trim(FSize, '0123456789') = '' "
    "THEN CAST(FSize AS BIGINT) ELSE 0 END) AS bytes "
    "FROM tbFile GROUP BY FOwnerKey) AS owned ON owned.FOwnerKey = FUserKey ORDER BY FUserKey";
// Sets an account's stored password form. Parameters: the form, the name.
inline constexpr const char* kSetPassword =
    "UPDATE tbUser SET FPSW = ? WHERE FUserKey = casefold(?)";
// Renames an account. Parameters: the new name, the old name.
inline constexpr const char* kRenameAccount =
    "UPDATE tbUser SET FUser = ?1, FUserKey = casefold(?1) WHERE FUserKey = casefold(?2)";
// Removes an account. Parameter: the name.
inline constexpr const char* kDeleteAccount = "DELETE FROM tbUser WHERE FUserKey = casefold(?)";

// The number of entries an owner has. Parameter: the owner's name.
inline constexpr const char* kCountOwnEntries =
    "SELECT count(*) FROM tbFile WHERE FOwnerKey = casefold(?)";
// The stored copies of an owner's uploads (category and stored name). Parameter: the owner.
inline constexpr const char* kOwnStoredFiles =
    "SELECT FType, FResName FROM tbFile WHERE FOwnerKey = casefold(?) AND FResName <> ''";
// Gives an owner's entries to another name. Parameters: the new owner, the old owner.
inline constexpr const char* kSetOwner =
    "UPDATE tbFile SET FOwner = ?1, FOwnerKey = casefold(?1) WHERE FOwnerKey = casefold(?2)";
// Removes an owner's entries. Parameter: the owner.
inline constexpr const char* kDeleteOwnEntries = "DELETE FROM tbFile WHERE FOwnerKey = casefold(?)";

// One entry, all of it, as kImportEntry takes it: its folder's key last (0: the category
// itself). Parameter: the key.
inline constexpr const char* kEntryByKey =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile WHERE FID = ?";
// Removes one entry. Parameter: the key.
inline constexpr const char* kDeleteEntry = "DELETE FROM tbFile WHERE FID = ?";
// The entries that own a stored file (video-on-demand entries have no stored name), by key.
inline constexpr const char* kStoredFiles =
    "SELECT FID, FType, FResName, FTitleName FROM tbFile WHERE FResName <> '' ORDER BY FID";
// Whether an entry still names a stored file. Parameters: the key, the stored name.
inline constexpr const char* kEntryNamesFile =
    "SELECT FID FROM tbFile WHERE FID = ? AND FResName = ?";
// The categories of the entries with a stored name in a category folder; the caller compares
// the category exactly, as the folder's name is. Parameters: the folder's name, the file's.
inline constexpr const char* kEntriesOfFile =
    "SELECT FType FROM tbFile WHERE FTypeKey = casefold(?) AND FResName = ?";
// What an import finds in the store before it adds to it. No parameters.
inline constexpr const char* kAccountNames = "SELECT FUser FROM tbUser";
inline constexpr const char* kEntryKeys = "SELECT FID FROM tbFile";
// An entry with its key (an imported one), or an imported one with a key the store assigns.
// Parameters: the key (first form only), title, stored name, play address, size, date, category,
// shared (0/1), owner.
inline constexpr const char* kImportEntry =
    "INSERT INTO tbFile (FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, "
    "FOwner, FTitleKey, FTypeKey, FOwnerKey) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, casefold(?2), casefold(?7), casefold(?9))";
inline constexpr const char* kImportEntryNewKey =
    "INSERT INTO tbFile (FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "FTitleKey, FTypeKey, FOwnerKey) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, casefold(?1), casefold(?6), casefold(?8))";
// A deleted entry put back as it was, under its key and in its folder. Parameters: those of
// kImportEntry, then the folder's key (0: the category itself).
inline constexpr const char* kRestoreEntry =
    "INSERT INTO tbFile (FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, "
    "FOwner, FTitleKey, FTypeKey, FOwnerKey, FFolderID) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, casefold(?2), casefold(?7), casefold(?9), "
    "nullif(?10, 0))";
// A cheap statement that needs the database readable and its tables in place.
inline constexpr const char* kProbe = "SELECT 1 FROM tbUser LIMIT 1";
// PostgreSQL: whether the session's transactions are read-only, and whether the server is a
// standby, as two booleans. No parameters.
inline constexpr const char* kWriteState =
    "SELECT current_setting('transaction_read_only') = 'on', pg_is_in_recovery()";
// Whether both tables can be read. No parameters.
inline constexpr const char* kTablesAnswer =
    "SELECT (SELECT count(*) FROM tbUser), (SELECT count(*) FROM tbFile)";
// Makes a PostgreSQL connection refuse every write, for a check that changes nothing.
inline constexpr const char* kReadOnlySession =
    "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
// Has PostgreSQL take the tables' statistics now, after a bulk load, instead of when autovacuum
// comes by: until then it plans a category of a million entries as one of a few and sorts it
// whole.
inline constexpr const char* kTakeStatistics = "ANALYZE tbUser, tbFile";
// SQLite's check of the whole file: one row "ok", or one row per problem.
inline constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";

}  // namespace store::sql
