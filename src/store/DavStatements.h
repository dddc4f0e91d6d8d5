// The statements of the WebDAV door's tables (schema.sql: tbFolder, tbFile's FFolderID,
// tbDavProperty, tbDavLock), in the portable SQL of store/Statements.h. A folder key of 0 stands
// for the category itself (no folder), and a resource is named by an entry key and a folder key
// of which exactly one is not 0.
#pragma once

namespace store::sql {

// A new folder; returns its key (Database::insertReturningKey). Refused as a duplicate when the
// owner has a folder of that name, in any letter case, in the same place; refused when the
// parent folder is not there. Parameters: the owner, the category, the parent folder's key (0:
// the category itself), the name, the date (yyyy-MM-dd hh:mm:ss).
inline constexpr const char* kAddFolder =
    "INSERT INTO tbFolder (FOwner, FType, FParentID, FName, FDate, FOwnerKey, FTypeKey, FNameKey) "
    "VALUES (?1, ?2, nullif(?3, 0), ?4, ?5, casefold(?1), casefold(?2), casefold(?4)) "
    "RETURNING FFolderID";
// The folder of a name in a place, without regard to case: no row or one. Parameters: the
// owner, the category, the parent folder's key (0: the category itself), the name.
inline constexpr const char* kFolderByName =
    "SELECT FFolderID, FOwner, FType, coalesce(FParentID, 0), FName, FDate FROM tbFolder "
    "WHERE FOwnerKey = casefold(?1) AND FTypeKey = casefold(?2) AND coalesce(FParentID, 0) = ?3 "
    "AND FNameKey = casefold(?4)";
// One folder, in the columns of kFolderByName. Parameter: the key.
inline constexpr const char* kFolderByKey =
    "SELECT FFolderID, FOwner, FType, coalesce(FParentID, 0), FName, FDate FROM tbFolder "
    "WHERE FFolderID = ?";
// The folders in one place, in the columns of kFolderByName, by name without regard to case.
// Parameters: the owner, the category, the parent folder's key (0: the category itself).
inline constexpr const char* kFoldersIn =
    "SELECT FFolderID, FOwner, FType, coalesce(FParentID, 0), FName, FDate FROM tbFolder "
    "WHERE FOwnerKey = casefold(?1) AND FTypeKey = casefold(?2) AND coalesce(FParentID, 0) = ?3 "
    "ORDER BY FNameKey, FFolderID";
// Renames a folder in its place; refused as kAddFolder is. Parameters: the new name, the key.
inline constexpr const char* kRenameFolder =
    "UPDATE tbFolder SET FName = ?1, FNameKey = casefold(?1) WHERE FFolderID = ?2";
// Moves a folder, with what lies in it, into another place of its category under a name;
// refused as kAddFolder is. The caller makes sure the place is not the folder itself or inside
// it. Parameters: the new parent folder's key (0: the category itself), the name, the key.
inline constexpr const char* kMoveFolder =
    "UPDATE tbFolder SET FParentID = nullif(?1, 0), FName = ?2, FNameKey = casefold(?2) "
    "WHERE FFolderID = ?3";
// Removes a folder with its dead properties; refused while an entry or a folder lies in it, so
// the caller removes those first. Parameter: the key.
inline constexpr const char* kDeleteFolder = "DELETE FROM tbFolder WHERE FFolderID = ?";

// Puts an entry into a folder, or back into the category itself; refused when the folder is not
// there. Parameters: the folder's key (0: the category itself), the entry's key.
inline constexpr const char* kSetEntryFolder =
    "UPDATE tbFile SET FFolderID = nullif(?1, 0) WHERE FID = ?2";

// An owner's entries of one folder, or of the category itself, without regard to case for the
// owner and the category: the columns of kEntryByKey (the folder key last), by key. One range of
// ixFileInFolder. Parameters: the owner, the category, the folder's key (0: the category itself).
inline constexpr const char* kEntriesIn =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile "
    "WHERE FOwnerKey = casefold(?1) AND FTypeKey = casefold(?2) AND coalesce(FFolderID, 0) = ?3 "
    "ORDER BY FID";
// The owners with a shared entry in a category, one per folded name: the account's name when an
// account has that name in any letter case, else the least of the entries' spellings (by
// bytes); by folded name. Parameter: the category.
inline constexpr const char* kSharedOwners =
    "SELECT coalesce((SELECT FUser FROM tbUser WHERE FUserKey = owners.FOwnerKey), owners.FOwner) "
    "FROM (SELECT FOwnerKey, min(FOwner) AS FOwner FROM tbFile "
    "WHERE FTypeKey = casefold(?) AND FIsShare = 1 GROUP BY FOwnerKey) AS owners "
    "ORDER BY owners.FOwnerKey";
// An owner's shared entries of a category, in every folder, without regard to case for the
// owner and the category: the columns of kEntriesIn, newest first as the lists are. Parameters:
// the category, the owner.
inline constexpr const char* kSharedEntriesOf =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile "
    "WHERE FTypeKey = casefold(?1) AND FOwnerKey = casefold(?2) AND FIsShare = 1 "
    "ORDER BY FDate DESC, FID DESC";
// The bytes of an owner's entries (without regard to case), sizes counted as kAccountSummaries
// counts them. Parameter: the owner.
inline constexpr const char* kUsedBytes =
    "SELECT coalesce(sum(CASE WHEN FSize <> '' AND length(FSize) <= 18 "
    "AND trim(FSize, '0123456789') = '' THEN CAST(FSize AS BIGINT) ELSE 0 END), 0) "
    "FROM tbFile WHERE FOwnerKey = casefold(?)";

// Sets a dead property of a resource, replacing its value when it has one; refused when the
// resource is not there. Parameters: the entry's key, the folder's key (one of them 0), the
// namespace, the local name, the value.
inline constexpr const char* kSetDavProperty =
    "INSERT INTO tbDavProperty (FID, FFolderID, FNamespace, FName, FValue) "
    "VALUES (nullif(?1, 0), nullif(?2, 0), ?3, ?4, ?5) "
    "ON CONFLICT (coalesce(FID, 0), coalesce(FFolderID, 0), FNamespace, FName) "
    "DO UPDATE SET FValue = excluded.FValue";
// Removes a dead property of a resource (none is removed when it has none). Parameters: the
// entry's key, the folder's key (one of them 0), the namespace, the local name.
inline constexpr const char* kRemoveDavProperty =
    "DELETE FROM tbDavProperty WHERE coalesce(FID, 0) = ? AND coalesce(FFolderID, 0) = ? "
    "AND FNamespace = ? AND FName = ?";
// The dead properties of a resource: namespace, local name, value, by namespace and name.
// Parameters: the entry's key, the folder's key (one of them 0).
inline constexpr const char* kDavProperties =
    "SELECT FNamespace, FName, FValue FROM tbDavProperty "
    "WHERE coalesce(FID, 0) = ? AND coalesce(FFolderID, 0) = ? ORDER BY FNamespace, FName";

// A new lock; refused as a duplicate when the token is taken. Parameters: the token, the path of
// its root (below the mount, starting with '/' and not ending in one), the owner account, the
// scope ('exclusive' or 'shared'), the depth ('0' or 'infinity'), the owner element (or NULL),
// the expiry in seconds since 1970-01-01 UTC.
inline constexpr const char* kAddDavLock =
    "INSERT INTO tbDavLock (FToken, FPath, FPathKey, FOwner, FScope, FDepth, FOwnerXml, FExpires) "
    "VALUES (?1, ?2, casefold(?2), ?3, ?4, ?5, ?6, ?7)";
// Gives a lock that has not expired a new expiry; changes 1 row, or 0 when there is no such
// lock. Parameters: the new expiry, the token, the time now (seconds as kAddDavLock's).
inline constexpr const char* kRefreshDavLock =
    "UPDATE tbDavLock SET FExpires = ?1 WHERE FToken = ?2 AND FExpires > ?3";
// Removes a lock (unlock). Parameter: the token.
inline constexpr const char* kDeleteDavLock = "DELETE FROM tbDavLock WHERE FToken = ?";
// The locks not expired whose root is a path or lies below it, without regard to case: token,
// path, owner, scope, depth, owner element, expiry, by path. Parameters: the path followed by
// '/' ("/" for the whole mount), the time now.
inline constexpr const char* kDavLocksUnder =
    "SELECT FToken, FPath, FOwner, FScope, FDepth, FOwnerXml, FExpires FROM tbDavLock "
    "WHERE substr(FPathKey || '/', 1, length(CAST(casefold(?1) AS TEXT))) = casefold(?1) "
    "AND FExpires > ?2 ORDER BY FPathKey, FToken";
// Removes the locks that have expired. Parameter: the time now.
inline constexpr const char* kDeleteExpiredDavLocks = "DELETE FROM tbDavLock WHERE FExpires <= ?";

}  // namespace store::sql
