// What a visitor is shown of an error: the server's folders left out, the rest kept.
#include "ui/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WithoutFolders, LeavesPathsRelativeToTheServersFolders) {
  // The folders overlap on purpose: the longer /srv/disk/db has to win, or the first case would
  // show db/db.sqlite3. The entries "/" and "" must take nothing away. A folder counts only as a
  // whole path component, so /srv/disk2 stays.
  const std::vector<std::filesystem::path> folders = {"/srv/disk/", "/srv/disk/db", "/", ""};
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"unable to open database file: /srv/disk/db/db.sqlite3",
       "unable to open database file: db.sqlite3"},
      {"cannot create directories: Permission denied [/srv/disk/cache/4f2a]",
       "cannot create directories: Permission denied [cache/4f2a]"},
      {"'/srv/disk/files/doc/a.txt' and '/srv/disk/files/doc/b.txt'",
       "'files/doc/a.txt' and 'files/doc/b.txt'"},
      {"no room in /srv/disk", "no room in ."},
      {"/srv/disk2/x and /srv/diskette", "/srv/disk2/x and /srv/diskette"},
      {"用户名或密码无效！", "用户名或密码无效！"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::withoutFolders(c.text, folders), c.shown) << c.text;
}

TEST(WithoutFolders, KnowsARelativeFolderByItsAbsoluteNameToo) {
  // Resolved against the working directory, so the test runs from anywhere. The folder is passed
  // only as "data", yet both spellings are shortened.
  const auto absolute = std::filesystem::absolute("data").string();
  EXPECT_EQ(ui::withoutFolders("cannot read " + absolute + "/db.sqlite3 nor data/x", {"data"}),
            "cannot read db.sqlite3 nor x");
}

}  // namespace
