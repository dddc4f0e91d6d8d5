-- The net disk's tables, schema version 3 (PRAGMA user_version). Texts compare as stored (the
-- engine's BINARY collation), so any SQLite tool reads and writes every table. What compares
-- without regard to letter case has a key column beside it that holds casefold() of the text:
-- FUserKey of FUser, FTitleKey of FTitleName, FNameKey of FName, FTypeKey of FType and FOwnerKey
-- of FOwner. The
-- triggers below set each key from its text on every insert and every update of the text,
-- whatever the statement names, with lower(): on the program's connections lower() is the full
-- case fold, casefold(); in another tool it folds the ASCII letters only, and the program's next
-- start mends every key that does not fit its text. Widths are declared for documentation only,
-- except that an account name, being also an entry's owner, may hold at most 10 characters.

CREATE TABLE IF NOT EXISTS tbUser (
  FUser VARCHAR(10)
    CONSTRAINT "用户名不能超过10个字符" CHECK (length(FUser) <= 10),
  FPSW VARCHAR(255),
  FUserKey VARCHAR(40)
);

-- Names are unique without regard to case.
CREATE UNIQUE INDEX IF NOT EXISTS ixUserKey ON tbUser (FUserKey);

CREATE TABLE IF NOT EXISTS tbFile (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTitleName VARCHAR(50),
  FResName VARCHAR(50),
  FPlayURL VARCHAR(100),
  FSize VARCHAR(100),
  FDate VARCHAR(19),
  FType VARCHAR(20),
  FIsShare INTEGER NOT NULL DEFAULT 0,
  FOwner VARCHAR(10),
  FTitleKey VARCHAR(200),
  FTypeKey VARCHAR(20),
  FOwnerKey VARCHAR(40),
  -- The folder the entry lies in, or NULL for the category itself (an upgraded database adds
  -- this column last).
  FFolderID INTEGER
);

-- The catalogue lists: one type, shared entries or one owner's, newest first.
CREATE INDEX IF NOT EXISTS ixFileShared ON tbFile (FTypeKey, FIsShare, FDate);
CREATE INDEX IF NOT EXISTS ixFileOwned ON tbFile (FTypeKey, FOwnerKey, FDate);
-- An upload's completion looks for an entry of the same title and size among its owner's.
CREATE INDEX IF NOT EXISTS ixFileTitle ON tbFile (FOwnerKey, FTitleKey);

-- The keys of a row written by any tool: nothing here needs a function of the program's.
CREATE TRIGGER IF NOT EXISTS tbUserKeyOnInsert AFTER INSERT ON tbUser BEGIN
  UPDATE tbUser SET FUserKey = lower(NEW.FUser) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS tbUserKeyOnUpdate AFTER UPDATE OF FUser ON tbUser BEGIN
  UPDATE tbUser SET FUserKey = lower(NEW.FUser) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS tbFileKeysOnInsert AFTER INSERT ON tbFile BEGIN
  UPDATE tbFile SET FTitleKey = lower(NEW.FTitleName), FTypeKey = lower(NEW.FType),
    FOwnerKey = lower(NEW.FOwner) WHERE FID = NEW.FID;
END;
CREATE TRIGGER IF NOT EXISTS tbFileKeysOnUpdate AFTER UPDATE OF FTitleName, FType, FOwner
  ON tbFile BEGIN
  UPDATE tbFile SET FTitleKey = lower(NEW.FTitleName), FTypeKey = lower(NEW.FType),
    FOwnerKey = lower(NEW.FOwner) WHERE FID = NEW.FID;
END;

-- An account's folders inside a category, nested: FParentID is the folder it lies in, or NULL
-- for the category itself. Keys are never used again, as FID's are.
CREATE TABLE IF NOT EXISTS tbFolder (
  FFolderID INTEGER PRIMARY KEY AUTOINCREMENT,
  FOwner VARCHAR(10),
  FType VARCHAR(20),
  FParentID INTEGER,
  FName VARCHAR(50),
  FDate VARCHAR(19),
  FOwnerKey VARCHAR(40),
  FTypeKey VARCHAR(20),
  FNameKey VARCHAR(200)
);

-- A name is unique without regard to case among one owner's folders in one place.
CREATE UNIQUE INDEX IF NOT EXISTS ixFolderName
  ON tbFolder (FOwnerKey, FTypeKey, coalesce(FParentID, 0), FNameKey);
CREATE INDEX IF NOT EXISTS ixFolderParent ON tbFolder (FParentID);
CREATE INDEX IF NOT EXISTS ixFileFolder ON tbFile (FFolderID);
-- The WebDAV door lists one owner's entries of one folder of a category.
CREATE INDEX IF NOT EXISTS ixFileInFolder ON tbFile (FOwnerKey, FTypeKey, coalesce(FFolderID, 0));

CREATE TRIGGER IF NOT EXISTS tbFolderKeysOnInsert AFTER INSERT ON tbFolder BEGIN
  UPDATE tbFolder SET FOwnerKey = lower(NEW.FOwner), FTypeKey = lower(NEW.FType),
    FNameKey = lower(NEW.FName) WHERE FFolderID = NEW.FFolderID;
END;
CREATE TRIGGER IF NOT EXISTS tbFolderKeysOnUpdate AFTER UPDATE OF FOwner, FType, FName
  ON tbFolder BEGIN
  UPDATE tbFolder SET FOwnerKey = lower(NEW.FOwner), FTypeKey = lower(NEW.FType),
    FNameKey = lower(NEW.FName) WHERE FFolderID = NEW.FFolderID;
END;

-- An entry or a folder lies only in a folder that is there, and a folder goes only when nothing
-- lies in it: the rule of a foreign key, kept by triggers, since SQLite enforces foreign keys
-- only on connections that ask for it and the sqlite3 shell does not.
CREATE TRIGGER IF NOT EXISTS tbFileFolderOnInsert BEFORE INSERT ON tbFile
  WHEN NEW.FFolderID IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = NEW.FFolderID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbFile.FFolderID');
END;
CREATE TRIGGER IF NOT EXISTS tbFileFolderOnUpdate BEFORE UPDATE OF FFolderID ON tbFile
  WHEN NEW.FFolderID IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = NEW.FFolderID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbFile.FFolderID');
END;
CREATE TRIGGER IF NOT EXISTS tbFolderParentOnInsert BEFORE INSERT ON tbFolder
  WHEN NEW.FParentID IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = NEW.FParentID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbFolder.FParentID');
END;
CREATE TRIGGER IF NOT EXISTS tbFolderParentOnUpdate BEFORE UPDATE OF FParentID ON tbFolder
  WHEN NEW.FParentID IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = NEW.FParentID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbFolder.FParentID');
END;
CREATE TRIGGER IF NOT EXISTS tbFolderInUseOnDelete BEFORE DELETE ON tbFolder
  WHEN EXISTS (SELECT 1 FROM tbFile WHERE FFolderID = OLD.FFolderID)
    OR EXISTS (SELECT 1 FROM tbFolder WHERE FParentID = OLD.FFolderID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbFolder.FFolderID');
END;

-- The WebDAV dead properties of one entry (FID) or one folder (FFolderID), never both: a name
-- (namespace and local name, compared exactly, as XML compares them) and its value, an XML
-- fragment. They go with their resource.
CREATE TABLE IF NOT EXISTS tbDavProperty (
  FID INTEGER,
  FFolderID INTEGER,
  FNamespace TEXT NOT NULL,
  FName TEXT NOT NULL,
  FValue TEXT NOT NULL,
  CONSTRAINT tbDavPropertyOfOne CHECK ((FID IS NULL) <> (FFolderID IS NULL))
);

CREATE UNIQUE INDEX IF NOT EXISTS ixDavPropertyName
  ON tbDavProperty (coalesce(FID, 0), coalesce(FFolderID, 0), FNamespace, FName);

CREATE TRIGGER IF NOT EXISTS tbDavPropertyOnInsert BEFORE INSERT ON tbDavProperty
  WHEN NOT EXISTS (SELECT 1 FROM tbFile WHERE FID = NEW.FID)
    AND NOT EXISTS (SELECT 1 FROM tbFolder WHERE FFolderID = NEW.FFolderID) BEGIN
  SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed: tbDavProperty');
END;
CREATE TRIGGER IF NOT EXISTS tbFilePropertiesOnDelete AFTER DELETE ON tbFile BEGIN
  DELETE FROM tbDavProperty WHERE FID = OLD.FID;
END;
CREATE TRIGGER IF NOT EXISTS tbFolderPropertiesOnDelete AFTER DELETE ON tbFolder BEGIN
  DELETE FROM tbDavProperty WHERE FFolderID = OLD.FFolderID;
END;

-- The WebDAV locks, here so that every server on the database sees them. FPath is the lock's
-- root below the mount as the request named it, FPathKey its folded key (the names in a path
-- compare without regard to case); FScope is 'exclusive' or 'shared', FDepth '0' or 'infinity';
-- FOwnerXml is the owner element the client sent; FExpires is when the lock ends, in seconds
-- since 1970-01-01 UTC. A lock stays until it is removed or expires.
CREATE TABLE IF NOT EXISTS tbDavLock (
  FToken TEXT NOT NULL,
  FPath TEXT NOT NULL,
  FPathKey TEXT,
  FOwner VARCHAR(10) NOT NULL,
  FScope TEXT NOT NULL CHECK (FScope IN ('exclusive', 'shared')),
  FDepth TEXT NOT NULL CHECK (FDepth IN ('0', 'infinity')),
  FOwnerXml TEXT,
  FExpires INTEGER NOT NULL
);

CREATE UNIQUE INDEX IF NOT EXISTS ixDavLockToken ON tbDavLock (FToken);
CREATE INDEX IF NOT EXISTS ixDavLockPath ON tbDavLock (FPathKey);
CREATE INDEX IF NOT EXISTS ixDavLockExpires ON tbDavLock (FExpires);

CREATE TRIGGER IF NOT EXISTS tbDavLockKeyOnInsert AFTER INSERT ON tbDavLock BEGIN
  UPDATE tbDavLock SET FPathKey = lower(NEW.FPath) WHERE FToken = NEW.FToken;
END;
