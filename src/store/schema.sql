-- The net disk's tables, schema version 2 (PRAGMA user_version). Texts compare as stored (the
-- engine's BINARY collation), so any SQLite tool reads and writes every table. What compares
-- without regard to letter case has a key column beside it that holds casefold() of the text:
-- FUserKey of FUser, FTitleKey of FTitleName, FTypeKey of FType and FOwnerKey of FOwner. The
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
  FOwnerKey VARCHAR(40)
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
