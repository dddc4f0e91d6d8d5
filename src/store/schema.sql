-- The net disk's tables. Text columns that lookups compare use the casefold collation, which the
-- store registers on every connection; widths are declared for documentation only, except that an
-- account name, being also an entry's owner, may hold at most 10 characters.

CREATE TABLE IF NOT EXISTS tbUser (
  FUser VARCHAR(10) COLLATE casefold
    CONSTRAINT "用户名不能超过10个字符" CHECK (length(FUser) <= 10),
  FPSW VARCHAR(255)
);

CREATE UNIQUE INDEX IF NOT EXISTS ixUserName ON tbUser (FUser);

CREATE TABLE IF NOT EXISTS tbFile (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTitleName VARCHAR(50) COLLATE casefold,
  FResName VARCHAR(50),
  FPlayURL VARCHAR(100),
  FSize VARCHAR(100) COLLATE casefold,
  FDate VARCHAR(19),
  FType VARCHAR(20) COLLATE casefold,
  FIsShare INTEGER NOT NULL DEFAULT 0,
  FOwner VARCHAR(10) COLLATE casefold
);

-- The catalogue lists: one type, shared entries or one owner's, newest first.
CREATE INDEX IF NOT EXISTS ixFileShared ON tbFile (FType, FIsShare, FDate);
CREATE INDEX IF NOT EXISTS ixFileOwned ON tbFile (FType, FOwner, FDate);
