/*
 * Checks where a program's client assets and its default root are looked for, over small folder
 * trees made on disk. A test builds its tree with the fixture's tree(), picks one folder in it as
 * the program's, and compares what findAssets(), defaultRoot() or requireAssets() gives for that
 * layout. The scratch folder belongs to one test and goes with its fixture.
 */
#include "server/ProgramFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {
namespace {

namespace fs = std::filesystem;

class ProgramFoldersTest : public ::testing::Test {
 protected:
  ProgramFoldersTest() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, not
    // a pointer to a literal.
    char pattern[] = "/tmp/nd-folders-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
    top_ = pattern;
  }
  ~ProgramFoldersTest() override { fs::remove_all(top_); }

  // Makes each of `folders` (relative to the scratch folder) and returns the scratch folder.
  fs::path tree(const std::vector<std::string>& folders) const {
    for (const auto& folder : folders) fs::create_directories(top_ / folder);
    return top_;
  }
  const fs::path& top() const { return top_; }

 private:
  fs::path top_;
};

TEST_F(ProgramFoldersTest, AssetsBesideTheProgramComeFirstThenTheInstalledShareFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    std::string program;                // the program's folder
    std::optional<std::string> assets;  // where they are found, if anywhere
    bool rootBesideProgram;             // else kInstalledRoot
  };
  const std::vector<Case> cases = {
      {"the build folder", {"build/client", "build/images"}, "build", "build", true},
      {"an installed tree",
       {"usr/bin", "usr/share/netdisk/client"},
       "usr/bin",
       "usr/share/netdisk",
       false},
      {"both: the folder beside wins",
       {"usr/bin/client", "usr/share/netdisk/client"},
       "usr/bin",
       "usr/bin",
       true},
      {"share/netdisk without client/",
       {"usr/bin", "usr/share/netdisk/images"},
       "usr/bin",
       std::nullopt,
       false},
      {"nothing anywhere", {"opt/bin"}, "opt/bin", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The trees must not add up: a client folder left by one case would be found by the next. This
    // removes the scratch folder itself as well; tree() makes it again with the folders below it.
    fs::remove_all(top());
    const fs::path program = tree(c.folders) / c.program;
    const auto assets = findAssets(program);
    EXPECT_EQ(assets, c.assets ? std::optional(top() / *c.assets) : std::nullopt);
    EXPECT_EQ(defaultRoot(program), c.rootBesideProgram ? program : kInstalledRoot);
  }
}

TEST_F(ProgramFoldersTest, AFileNamedClientIsNoAssetsFolder) {
  // The name client exists beside the program, but as a regular file, so the search has to go on
  // to usr/share/netdisk.
  const fs::path program = tree({"usr/bin", "usr/share/netdisk/client"}) / "usr/bin";
  std::ofstream(program / "client") << "not a folder";
  EXPECT_EQ(findAssets(program), top() / "usr/share/netdisk");
  EXPECT_EQ(defaultRoot(program), kInstalledRoot);
}

TEST_F(ProgramFoldersTest, MissingAssetsAreAnErrorNamingBothPlaces) {
  const fs::path program = tree({"opt/bin"}) / "opt/bin";
  try {
    requireAssets(program);
    FAIL() << "no assets, yet no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(program.string()), std::string::npos) << message;
    // The second place is share/netdisk next to the program's folder: for opt/bin that is
    // opt/share/netdisk.
    EXPECT_NE(message.find((top() / "opt/share/netdisk").string()), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace server
