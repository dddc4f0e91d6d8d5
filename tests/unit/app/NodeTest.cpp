// Processes that share one root behind a load balancer: the names they go by, and the folders
// each keeps for itself while files/ stays common to all.
#include "NetdiskFixture.h"
#include "app/NodeName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::NetdiskFixture;

TEST(NodeName, LettersDigitsDashAndUnderscoreUpTo32) {
  for (const char* name : {"a", "node-2", "EAST_1", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_EQ(app::nodeNameProblem(name), "") << name;
  }
  for (const char* name : {"", "abcdefghijklmnopqrstuvwxyz0123456", "..", "a/b", "a b", "a;b",
                           "a=b", "\xc3\xa4", "a\nb"}) {
    EXPECT_NE(app::nodeNameProblem(name), "") << name;
  }
}

TEST(NodeName, TheServerModuleRefusesOneThatCannotBeUsedBeforeTouchingTheRoot) {
  app::ServerConfig config;
  config.root = fs::temp_directory_path() / "nd-no-such-root";
  config.node = "../x";
  EXPECT_THROW(app::TUniServerModule{config}, std::invalid_argument);
  EXPECT_FALSE(fs::exists(config.root));
}

// A node that starts empties its own cache and temporary folders only: another node's uploads
// in flight and everything stored stay.
TEST(Node, KeepsItsOwnCacheAndTempAndSharesFiles) {
  fs::path root;
  NetdiskFixture fixture(true, [&root](app::ServerConfig& config) {
    config.node = "east";
    root = config.root;
    for (const char* file : {"cache/east/s1/old.bin", "temp/east/old", "cache/west/s2/flight.bin",
                             "temp/west/scratch", "files/doc/20200101000000000.txt"}) {
      fs::create_directories((config.root / file).parent_path());
      std::ofstream(config.root / file) << "bytes";
    }
  });
  const auto& module = fixture.serverModule();
  EXPECT_EQ(module.cacheFolder(), root / "cache" / "east");
  EXPECT_EQ(module.tempFolder(), root / "temp" / "east");
  EXPECT_EQ(module.filesFolder(), root / "files");
  EXPECT_TRUE(fs::is_empty(root / "cache" / "east"));
  EXPECT_TRUE(fs::is_empty(root / "temp" / "east"));
  for (const char* kept :
       {"cache/west/s2/flight.bin", "temp/west/scratch", "files/doc/20200101000000000.txt"}) {
    EXPECT_TRUE(fs::exists(root / kept)) << kept;
  }
  auto page = fixture.openPage();
  EXPECT_EQ(page->session().cachePath().parent_path(), root / "cache" / "east");
}

TEST(Node, WithoutOneTheRootsFoldersAreTheProcesssOwn) {
  NetdiskFixture fixture;
  EXPECT_EQ(fixture.serverModule().cacheFolder(), fixture.root() / "cache");
  EXPECT_EQ(fixture.serverModule().tempFolder(), fixture.root() / "temp");
  EXPECT_EQ(fixture.serverModule().settings().node, "");
}

}  // namespace
