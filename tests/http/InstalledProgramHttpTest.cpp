// The program as `cmake --install` lays it out: bin/netdisk with its published folders in
// share/netdisk, found from there, and no data folder beside it.
#include "DeploySamples.h"
#include "FileContents.h"
#include "HttpClient.h"
#include "NetdiskFixture.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::contents;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::ServeProcess;

// A scratch install prefix holding a copy of the built program in bin/; with `withAssets`, the
// build's published folders in share/netdisk too.
class InstallTree {
 public:
  // Builds the tree in three steps: a unique folder, the program under bin/, then the published
  // folders unless withAssets is false. Each copy comes from the folder of the built program, so
  // what the program serves from here can be compared with the files in assets().
  explicit InstallTree(bool withAssets) {
    char pattern[] = "/tmp/nd-install-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so pattern has to be a writable
    // array, and prefix_ may be set from it only afterwards.
    if (!::mkdtemp(pattern)) throw std::runtime_error("no folder for the install tree");
    prefix_ = pattern;
    const fs::path built = testing_support::netdiskProgram();
    fs::create_directories(prefix_ / "bin");
    fs::copy_file(built, program());
    // Leaving here means that share/netdisk is not made at all, which is the state the test of the
    // missing folders needs.
    if (!withAssets) return;
    fs::create_directories(assets());
    for (const char* folder : {"client", "images", "audiojs"}) {
      // Without the recursive option, fs::copy would take only the files directly in the folder
      // and leave out its subfolders.
      fs::copy(built.parent_path() / folder, assets() / folder, fs::copy_options::recursive);
    }
    fs::copy_file(built.parent_path() / "favicon.ico", assets() / "favicon.ico");
  }
  // Takes the whole prefix away, so a server started from program() has to be gone first; the
  // tests get this by declaring the tree before the server.
  ~InstallTree() { fs::remove_all(prefix_); }
  // A copy would share prefix_, and the first of the two to be destroyed would delete the folder
  // under the other.
  InstallTree(const InstallTree&) = delete;
  InstallTree& operator=(const InstallTree&) = delete;

  fs::path program() const { return prefix_ / "bin" / "netdisk"; }
  fs::path assets() const { return prefix_ / "share" / "netdisk"; }

 private:
  fs::path prefix_;
};

class InstalledProgramHttp : public ::testing::Test {
 protected:
  // A skip has to be raised in SetUp to keep the test body from running at all.
  void SetUp() override { SKIP_UNLESS_PROGRAM_BUILT(); }
};

TEST_F(InstalledProgramHttp, ServesThePublishedFoldersFromShareNetdisk) {
  // The order of declaration matters: locals are destroyed in reverse, so the server goes before
  // the fixture and the tree whose files it uses.
  const InstallTree installed(true);
  NetdiskFixture fixture;
  ServeProcess server(installed.program(), fixture.root(), fixture.database());
  HttpClient client(server.port());

  for (const char* file : {"client/runtime.js", "client/runtime.css", "favicon.ico"}) {
    SCOPED_TRACE(file);
    const auto reply = client.get(std::string("/") + file);
    EXPECT_EQ(reply.status, 200);
    // Comparing with the installed copy, byte for byte, shows that the reply holds the file itself
    // and not merely some page with status 200.
    EXPECT_EQ(reply.body, contents(installed.assets() / file));
  }
  EXPECT_EQ(client.get("/").status, 200) << "the page starts a session";
}

// The runtime's folder holds what the page loads; the protocol's description stays in the source.
TEST_F(InstalledProgramHttp, PublishesOnlyTheRuntimeThePageLoads) {
  const auto cmake = testing_support::systemProgram("cmake");
  if (!cmake) GTEST_SKIP() << "no cmake";
  const fs::path build = testing_support::netdiskProgram().parent_path();
  NetdiskFixture fixture;
  // The explicit prefix takes the place of the one the build was configured with, so the install
  // writes only below the fixture's root.
  const fs::path prefix = fixture.root() / "prefix";
  const auto installed = testing_support::runProgram(
      *cmake, {"--install", build.string(), "--prefix", prefix.string()});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;

  // Both places are looked at because the install copies from a build: a stray file could be in
  // the build's client folder, or be added by the install rules.
  for (const fs::path& client : {build / "client", prefix / "share" / "netdisk" / "client"}) {
    SCOPED_TRACE(client.string());
    // An empty folder would pass the loop below without one check, so the presence of runtime.js
    // is settled first.
    ASSERT_TRUE(fs::exists(client / "runtime.js"));
    for (const auto& file : fs::directory_iterator(client)) {
      const fs::path kind = file.path().extension();
      EXPECT_TRUE(kind == ".js" || kind == ".css") << file.path();
    }
  }
  ServeProcess server(testing_support::netdiskProgram(), fixture.root(), fixture.database());
  HttpClient client(server.port());
  EXPECT_EQ(client.get("/client/runtime.js").status, 200);
  EXPECT_EQ(client.get("/client/PROTOCOL.md").status, 404);
}

TEST_F(InstalledProgramHttp, WithoutItsPublishedFoldersServeSaysWhereItLooked) {
  const InstallTree installed(false);
  NetdiskFixture fixture;
  // runProgram returns once the program has ended, so this test counts on serve giving up by
  // itself. Port 0 lets the system choose, which keeps a busy port from being the cause of the
  // failure.
  const auto run = testing_support::runProgram(
      installed.program(), {"serve", "--port", "0", "--root", fixture.root().string(), "--db",
                            fixture.database().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(installed.assets().string()), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
}

TEST_F(InstalledProgramHttp, ItsDataFolderIsVarLibNetdiskUnlessTold) {
  // With a database at the default place the command below would succeed, and list that machine's
  // accounts.
  if (fs::exists("/var/lib/netdisk/db.sqlite3")) GTEST_SKIP() << "this machine has a net disk";
  const InstallTree installed(true);
  // Neither an option nor a variable names a folder here, so the path in the error message can
  // only be the program's default.
  const auto run = testing_support::runProgram(installed.program(), {"user", "list"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("/var/lib/netdisk/db.sqlite3"), std::string::npos) << run.err;

  NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  // NETDISK_ROOT alone is enough: the database is looked for under that root, and finding ann
  // proves that the fixture's was read.
  const auto told = testing_support::runProgram(installed.program(), {"user", "list"},
                                                {"NETDISK_ROOT=" + fixture.root().string()});
  EXPECT_EQ(told.exitCode, 0) << told.err;
  EXPECT_NE(told.out.find("ann"), std::string::npos) << told.out;
}

TEST_F(InstalledProgramHttp, ServeMakesNoDataFolderAndNamesTheCommandThatDoes) {
  NetdiskFixture fixture;
  const fs::path root = fixture.root() / "absent";
  // A port already taken: a serve that went on past the root would stop at the port.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The value-initialised address has port 0, so bind picks a free port, and getsockname below
  // writes the chosen number back for the command line.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto run = testing_support::runNetdisk({"serve", "--listen", "127.0.0.1", "--port",
                                                std::to_string(ntohs(address.sin_port)), "--root",
                                                root.string()});
  ::close(taken);
  EXPECT_EQ(run.exitCode, 1);
  // The message must hold the full command with this root, ready to be run. An error about the
  // busy port would not contain it.
  EXPECT_NE(run.err.find("`netdisk init-db --root " + root.string() + "`"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(root));
}

// An operator who runs init-db (or serve) as root on a data folder made for the service's user
// leaves nothing that user cannot write.
TEST_F(InstalledProgramHttp, RunAsRootItMakesTheDataFolderForItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65534;
  NetdiskFixture fixture;
  const fs::path root = fixture.root() / "data";
  fs::create_directory(root);
  ASSERT_EQ(::chown(root.c_str(), kOwner, kGroup), 0);
  // False also when stat fails, so a file that was not made counts as wrongly owned.
  const auto owned = [](const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && status.st_uid == kOwner && status.st_gid == kGroup;
  };

  const auto init = testing_support::runNetdisk({"init-db", "--root", root.string()});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  for (const char* name : {"db.sqlite3", "files", "cache", "temp"}) {
    EXPECT_TRUE(owned(root / name)) << name;
  }

  // With temp gone, serve has to make it anew, which tests its own handing over of ownership apart
  // from that of init-db.
  fs::remove(root / "temp");
  const ServeProcess server(testing_support::netdiskProgram(), root, root / "db.sqlite3");
  EXPECT_TRUE(owned(root / "temp"));
}

}  // namespace
