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
// Moves a folder into a place of another category under a name; refused as kAddFolder is. The
// folders below it keep their places and take the category by kSetFolderCategory. Parameters:
// the category, the new parent folder's key (0: the category itself), the name, the key.
inline constexpr const char* kMoveFolderAcross =
    "UPDATE tbFolder SET FType = ?1, FTypeKey = casefold(?1), FParentID = nullif(?2, 0), "
    "FName = ?3, FNameKey = casefold(?3) WHERE FFolderID = ?4";
// Gives a folder another category, where it stays. Parameters: the category, the key.
inline constexpr const char* kSetFolderCategory =
    "UPDATE tbFolder SET FType = ?1, FTypeKey = casefold(?1) WHERE FFolderID = ?2";
// A folder and every folder below it: the columns of kFolderByName and the depth below the
// first (0 for it), parents before what lies in them (by depth, then key). Parameter: the key.
inline constexpr const char* kFolderTree =
    "WITH RECURSIVE tree (FFolderID, FDepth) AS (SELECT FFolderID, 0 FROM tbFolder "
    "WHERE FFolderID = ? UNION ALL SELECT f.FFolderID, tree.FDepth + 1 FROM tbFolder f "
    "JOIN tree ON f.FParentID = tree.FFolderID) "
    "SELECT f.FFolderID, f.FOwner, f.FType, coalesce(f.FParentID, 0), f.FName, f.FDate, "
    "tree.FDepth FROM tree JOIN tbFolder f ON f.FFolderID = tree.FFolderID "
    "ORDER BY tree.FDepth, f.FFolderID";
// The entries that lie in a folder or in any folder below it, in the columns of kEntriesIn, by
// key. Parameter: the folder's key.
inline constexpr const char* kEntriesBelow =
    "WITH RECURSIVE tree (FFolderID) AS (SELECT FFolderID FROM tbFolder WHERE FFolderID = ? "
    "UNION ALL SELECT f.FFolderID FROM tbFolder f JOIN tree ON f.FParentID = tree.FFolderID) "
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile WHERE FFolderID IN (SELECT FFolderID FROM tree) "
    "ORDER BY FID";
// The number of entries below a folder (as kEntriesBelow) whose category is not one, without
// regard to case. Parameters: the folder's key, the category.
inline constexpr const char* kEntriesBelowOutside =
    "WITH RECURSIVE tree (FFolderID) AS (SELECT FFolderID FROM tbFolder WHERE FFolderID = ?1 "
    "UNION ALL SELECT f.FFolderID FROM tbFolder f JOIN tree ON f.FParentID = tree.FFolderID) "
    "SELECT count(*) FROM tbFile WHERE FFolderID IN (SELECT FFolderID FROM tree) "
    "AND FTypeKey <> casefold(?2)";
// Removes the entries below a folder (as kEntriesBelow), returning the category and stored name
// of each (empty for a video entry). Parameter: the folder's key.
inline constexpr const char* kDeleteEntriesBelow =
    "WITH RECURSIVE tree (FFolderID) AS (SELECT FFolderID FROM tbFolder WHERE FFolderID = ? "
    "UNION ALL SELECT f.FFolderID FROM tbFolder f JOIN tree ON f.FParentID = tree.FFolderID) "
    "DELETE FROM tbFile WHERE FFolderID IN (SELECT FFolderID FROM tree) "
    "RETURNING FType, coalesce(FResName, '')";

// Gives an owner's folders to another name (an account renamed); refused as a duplicate when the
// other name has a folder of the same name in the same place. Parameters: the new owner, the old.
inline constexpr const char* kSetFolderOwner =
    "UPDATE tbFolder SET FOwner = ?1, FOwnerKey = casefold(?1) WHERE FOwnerKey = casefold(?2)";
// Puts every entry that lies in an owner's folders into the category itself. Parameter: the
// owner.
inline constexpr const char* kTakeEntriesOutOfFolders =
    "UPDATE tbFile SET FFolderID = NULL "
    "WHERE FFolderID IN (SELECT FFolderID FROM tbFolder WHERE FOwnerKey = casefold(?))";
// Removes an owner's folders in which no folder lies (the leaves), with their dead properties;
// refused while an entry lies in one. Parameter: the owner.
inline constexpr const char* kDeleteLeafFoldersOf =
    "DELETE FROM tbFolder WHERE FOwnerKey = casefold(?) "
    "AND NOT EXISTS (SELECT 1 FROM tbFolder f WHERE f.FParentID = tbFolder.FFolderID)";

// Puts an entry into a folder, or back into the category itself; refused when the folder is not
// there. Parameters: the folder's key (0: the category itself), the entry's key.
inline constexpr const char* kSetEntryFolder =
    "UPDATE tbFile SET FFolderID = nullif(?1, 0) WHERE FID = ?2";

// A new entry of an owner in a folder, or in the category itself, not shared; returns its key,
// or no row when the folder is not the owner's in that category (rule 1 for both). Parameters:
// the title, the stored name, the play address, the size, the date, the category, the owner,
// the folder's key (0: the category itself).
inline constexpr const char* kAddEntryIn =
    "INSERT INTO tbFile (FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "FFolderID, FTitleKey, FTypeKey, FOwnerKey) "
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, nullif(?8, 0), casefold(?1), casefold(?6), casefold(?7) "
    "WHERE ?8 = 0 OR EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = ?8 "
    "AND FOwnerKey = casefold(?7) AND FTypeKey = casefold(?6)) RETURNING FID";
// Gives an entry a category, a stored name, a folder and a title at once, when it still has the
// category and the stored name it had (exactly) and the folder is its owner's in the new
// category (rule 1); changes 1 row, else 0. Parameters: the category, the stored name, the
// folder's key (0: the category itself), the title, the key, the category it had, the stored
// name it had.
inline constexpr const char* kMoveEntry =
    "UPDATE tbFile SET FType = ?1, FTypeKey = casefold(?1), FResName = ?2, "
    "FFolderID = nullif(?3, 0), FTitleName = ?4, FTitleKey = casefold(?4) "
    "WHERE FID = ?5 AND FType = ?6 AND coalesce(FResName, '') = ?7 "
    "AND (?3 = 0 OR EXISTS (SELECT 1 FROM tbFolder WHERE tbFolder.FFolderID = ?3 "
    "AND tbFolder.FOwnerKey = tbFile.FOwnerKey AND tbFolder.FTypeKey = casefold(?1)))";
// Shares or unshares an entry whose owner is a name exactly (rule 2); changes 1 row, else 0.
// Parameters: shared (0/1), the key, the owner.
inline constexpr const char* kSetShared =
    "UPDATE tbFile SET FIsShare = ?1 WHERE FID = ?2 AND FOwner = ?3";

// An owner's entries of one folder, or of the category itself, without regard to case for the
// owner and the category: the columns of kEntryByKey (the folder key last), by key. One range of
// ixFileInFolder. Parameters: the owner, the category, the folder's key (0: the category itself).
inline constexpr const char* kEntriesIn =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile "
    "WHERE FOwnerKey = casefold(?1) AND FTypeKey = casefold(?2) AND coalesce(FFolderID, 0) = ?3 "
    "ORDER BY FID";
// An owner's entries whose title is one, both without regard to case, wherever they lie: the
// columns of kEntriesIn, by key. One range of ixFileTitle. Parameters: the owner, the title.
inline constexpr const char* kEntriesTitled =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner, "
    "coalesce(FFolderID, 0) FROM tbFile "
    "WHERE FOwnerKey = casefold(?1) AND FTitleKey = casefold(?2) ORDER BY FID";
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
// Removes every dead property of a resource. Parameters: the entry's key, the folder's key (one
// of them 0).
inline constexpr const char* kRemoveDavProperties =
    "DELETE FROM tbDavProperty WHERE coalesce(FID, 0) = ? AND coalesce(FFolderID, 0) = ?";
// Gives a resource every dead property of another, replacing the values of names it has. Refused
// as kSetDavProperty is. Parameters: the source's entry key and folder key, then the target's.
inline constexpr const char* kCopyDavProperties =
    "INSERT INTO tbDavProperty (FID, FFolderID, FNamespace, FName, FValue) "
    "SELECT nullif(?3, 0), nullif(?4, 0), FNamespace, FName, FValue FROM tbDavProperty "
    "WHERE coalesce(FID, 0) = ?1 AND coalesce(FFolderID, 0) = ?2 "
    "ON CONFLICT (coalesce(FID, 0), coalesce(FFolderID, 0), FNamespace, FName) "
    "DO UPDATE SET FValue = excluded.FValue";
// The dead properties of what lies directly in one place of an owner's category: the entries
// there and the folders there. Columns: the entry's key and the folder's key (one of them 0),
// namespace, local name, value; in no order. Parameters: the owner and the category (letter case
// aside), the folder's key (0: the category itself).
inline constexpr const char* kDavPropertiesInPlace =
    "SELECT p.FID, 0, p.FNamespace, p.FName, p.FValue FROM tbFile f "
    "JOIN tbDavProperty p ON coalesce(p.FID, 0) = f.FID AND coalesce(p.FFolderID, 0) = 0 "
    "WHERE f.FTypeKey = casefold(?2) AND f.FOwnerKey = casefold(?1) "
    "AND coalesce(f.FFolderID, 0) = ?3 "
    "UNION ALL "
    "SELECT 0, p.FFolderID, p.FNamespace, p.FName, p.FValue FROM tbFolder d "
    "JOIN tbDavProperty p ON coalesce(p.FID, 0) = 0 AND coalesce(p.FFolderID, 0) = d.FFolderID "
    "WHERE d.FOwnerKey = casefold(?1) AND d.FTypeKey = casefold(?2) "
    "AND coalesce(d.FParentID, 0) = ?3";
// The dead properties of the shared entries of one category whose owner is one account (letter
// case aside), in whatever folder they lie, in the columns of kDavPropertiesInPlace. Parameters:
// the category, the owner.
inline constexpr const char* kDavPropertiesOfShared =
    "SELECT p.FID, 0, p.FNamespace, p.FName, p.FValue FROM tbFile f "
    "JOIN tbDavProperty p ON coalesce(p.FID, 0) = f.FID AND coalesce(p.FFolderID, 0) = 0 "
    "WHERE f.FTypeKey = casefold(?1) AND f.FIsShare = 1 AND f.FOwnerKey = casefold(?2)";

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
// The locks not expired whose root is a path or one of the collections it lies in, without
// regard to case, in the columns of kDavLocksUnder, by path. Parameters: the path followed by '/'
// ("/" for the whole mount), the time now.
inline constexpr const char* kDavLocksAbove =
    "SELECT FToken, FPath, FOwner, FScope, FDepth, FOwnerXml, FExpires FROM tbDavLock "
    "WHERE substr(CAST(casefold(?1) AS TEXT), 1, length(FPathKey) + 1) = FPathKey || '/' "
    "AND FExpires > ?2 ORDER BY FPathKey, FToken";
// The lock of a token if it has not expired, in the columns of kDavLocksUnder. Parameters: the
// token, the time now.
inline constexpr const char* kDavLockByToken =
    "SELECT FToken, FPath, FOwner, FScope, FDepth, FOwnerXml, FExpires FROM tbDavLock "
    "WHERE FToken = ? AND FExpires > ?";
// Removes the locks that have expired. Parameter: the time now.
inline constexpr const char* kDeleteExpiredDavLocks = "DELETE FROM tbDavLock WHERE FExpires <= ?";
// The first statement of a transaction that grants a lock: makes it the only one granting until
// it ends, so that two servers cannot both find no conflict and both grant. It writes a row of its
// own that every grant writes (PostgreSQL makes the second writer of a row wait for the first to
// end, then read afresh; SQLite's BEGIN IMMEDIATE lets one writer in already). The row has
// expired from the start: no statement above finds it, and kDeleteExpiredDavLocks, which the
// grant runs next, removes it again before the transaction ends.
inline constexpr const char* kHoldDavLockGrants =
    "INSERT INTO tbDavLock (FToken, FPath, FPathKey, FOwner, FScope, FDepth, FOwnerXml, FExpires) "
    "VALUES ('urn:netdisk:lock-grant', '', '', '', 'exclusive', '0', NULL, 0) "
    "ON CONFLICT (FToken) DO UPDATE SET FExpires = 0";

}  // namespace store::sql
