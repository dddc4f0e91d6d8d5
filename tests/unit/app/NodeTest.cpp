// Processes that share one root behind a load balancer: the names they go by, and the folders
// each keeps for itself while files/ stays common to all.
#include "app/NodeName.h"
#include "app/ServerModule.h"
#include "store/Schema.h"
#include "ui/session/Random.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(NodeName, LettersDigitsDashAndUnderscoreUpTo32) {
  // The last name has exactly 32 characters, the longest allowed. The long one among the refused
  // names below has 33.
  for (const char* name : {"a", "node-2", "EAST_1", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_EQ(app::nodeNameProblem(name), "") << name;
  }
  for (const char* name : {"", "abcdefghijklmnopqrstuvwxyz0123456", "..", "a/b", "a b", "a;b",
                           "a=b", "\xc3\xa4", "a\nb"}) {
    EXPECT_NE(app::nodeNameProblem(name), "") << name;
  }
}

// A scratch root with a database, removed afterwards.
class Node : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_);
    store::createSchema(root_ / "db.sqlite3");
  }
  void TearDown() override { fs::remove_all(root_); }

  // An empty node stands for a process without a name of its own.
  app::ServerConfig config(const std::string& node) const {
    app::ServerConfig c;
    c.root = root_;
    c.database = root_ / "db.sqlite3";
    c.node = node;
    return c;
  }
  void put(const char* file) const {
    // An ofstream creates no folders, so the parents come first. The temporary stream closes at
    // the end of its statement, so the bytes are written before a module starts.
    fs::create_directories((root_ / file).parent_path());
    std::ofstream(root_ / file) << "bytes";
  }

  // The random suffix keeps tests that run at the same time out of each other's root.
  fs::path root_ = fs::temp_directory_path() / ("nd-node-" + ui::randomHex(6));
};

TEST_F(Node, TheServerModuleRefusesANameThatCannotBeUsedBeforeTouchingTheRoot) {
  // SetUp() has already made root_, so only a path that does not exist yet can show whether the
  // constructor created something. The database stays the valid one, which leaves the name as the
  // fault.
  const fs::path elsewhere = root_ / "other";
  app::ServerConfig c = config("../x");
  c.root = elsewhere;
  // The braces matter: with parentheses the statement would declare a new variable c instead of
  // building a module from the config.
  EXPECT_THROW(app::TUniServerModule{c}, std::invalid_argument);
  EXPECT_FALSE(fs::exists(elsewhere));
}

// A node that starts empties its own cache and temporary folders only: another node's uploads
// in flight and everything stored stay.
TEST_F(Node, KeepsItsOwnCacheAndTempAndSharesFiles) {
  for (const char* file : {"cache/east/s1/old.bin", "temp/east/old", "cache/west/s2/flight.bin",
                           "temp/west/scratch", "files/doc/20200101000000000.txt"}) {
    put(file);
  }
  // The constructor alone does the emptying, so everything the module is to delete or spare must
  // be in place before this line.
  const app::TUniServerModule module(config("east"));
  EXPECT_EQ(module.cacheFolder(), root_ / "cache" / "east");
  EXPECT_EQ(module.tempFolder(), root_ / "temp" / "east");
  EXPECT_EQ(module.filesFolder(), root_ / "files");
  EXPECT_EQ(module.settings().cacheRoot, module.cacheFolder()) << "where sessions keep uploads";
  EXPECT_EQ(module.settings().node, "east");
  EXPECT_TRUE(fs::is_empty(root_ / "cache" / "east"));
  EXPECT_TRUE(fs::is_empty(root_ / "temp" / "east"));
  for (const char* kept :
       {"cache/west/s2/flight.bin", "temp/west/scratch", "files/doc/20200101000000000.txt"}) {
    EXPECT_TRUE(fs::exists(root_ / kept)) << kept;
  }
}

// nodeNameProblem() reports an empty name, yet a config with one is accepted: it means no node,
// and the folders get no level of their own. The whole cache/ is then emptied, s1 included.
TEST_F(Node, WithoutOneTheRootsFoldersAreTheProcesssOwn) {
  put("cache/s1/old.bin");
  const app::TUniServerModule module(config(""));
  EXPECT_EQ(module.cacheFolder(), root_ / "cache");
  EXPECT_EQ(module.tempFolder(), root_ / "temp");
  EXPECT_EQ(module.settings().cacheRoot, root_ / "cache");
  EXPECT_EQ(module.settings().node, "");
  EXPECT_TRUE(fs::is_empty(root_ / "cache"));
}

}  // namespace
