// The netdisk program killed with SIGKILL in the middle of an upload and started again on the
// same root: what the dead process left in cache/ and temp/ is gone, files/ is untouched, and
// uploads work again.
#include "NetdiskServer.h"
#include "RawUpload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::captionSet;
using testing_support::filesBelow;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::RawUpload;
namespace fs = std::filesystem;

// `netdisk serve` as a child process on a free port; killed when it goes out of scope.
class ServeProcess {
 public:
  ServeProcess(const fs::path& program, const NetdiskFixture& fixture) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string root = fixture.root().string(), db = fixture.database().string();
    std::vector<std::string> args = {program.string(), "serve", "--port", "0",
                                     "--root",         root,    "--db",   db};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + program.string());
    }
    port_ = readPort(out[0]);
    ::close(out[0]);
  }
  ~ServeProcess() { kill(); }

  std::uint16_t port() const { return port_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // The port of the line the program prints once it listens.
  static std::uint16_t readPort(int out) {
    const std::string mark = "listening on http://";
    std::string text;
    char bytes[256];
    for (;;) {
      const auto from = text.find(mark);
      const auto end = from == std::string::npos ? from : text.find("/\n", from + mark.size());
      if (end != std::string::npos) {
        return static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':', end) + 1)));
      }
      const ssize_t got = ::read(out, bytes, sizeof bytes);
      if (got <= 0) throw std::runtime_error("netdisk serve ended before listening: " + text);
      text.append(bytes, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

TEST(CrashRestartHttp, KilledMidUploadLeavesNothingAfterTheNextStart) {
  const char* build = std::getenv("NETDISK_BUILD_DIR");
  const fs::path program = fs::path(build ? build : ".") / "netdisk";
  if (!fs::exists(program)) GTEST_SKIP() << "no program at " << program << " (build it first)";
  NetdiskFixture fixture;
  fixture.addUser("ann", "secret");
  fs::create_directories(fixture.root() / "files" / "doc");
  std::ofstream(fixture.root() / "files" / "doc" / "20200101000000000.txt") << "kept";
  std::ofstream(fixture.root() / "temp" / "scratch") << "rubbish";

  ServeProcess first(program, fixture);
  HttpClient client(first.port());
  NetdiskPage page = NetdiskServer::open(client);
  NetdiskServer::signIn(client, page, "ann", "secret");
  RawUpload upload(first.port(), page, "half.bin", std::uint64_t{2} * 1024 * 1024);
  ASSERT_EQ(upload.read().result_int(), 100);
  const std::string half(std::size_t{1024} * 1024, 'h');
  upload.sendRaw(half);
  const fs::path cache = fixture.root() / "cache";
  for (int i = 0; i < 500; ++i) {
    auto files = filesBelow(cache);
    if (files.size() == 1 && fs::file_size(files[0]) == half.size()) break;
    std::this_thread::sleep_for(10ms);
  }
  auto left = filesBelow(cache);
  ASSERT_EQ(left.size(), 1U) << "the partial upload lies in the session's cache folder";
  ASSERT_EQ(fs::file_size(left[0]), half.size());
  first.kill();
  ASSERT_TRUE(fs::exists(left[0])) << "a killed process removes nothing";

  ServeProcess second(program, fixture);
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_TRUE(fs::is_empty(fixture.root() / "temp"));
  EXPECT_EQ(filesBelow(fixture.root() / "files"),
            std::vector<fs::path>{fixture.root() / "files" / "doc" / "20200101000000000.txt"});

  HttpClient again(second.port());
  NetdiskPage next = NetdiskServer::open(again);
  NetdiskServer::signIn(again, next, "ann", "secret");
  auto answer = NetdiskServer::upload(again, next, "whole.txt", "after the restart");
  EXPECT_NE(captionSet(answer, next.id("lbTopHint")).find("已成功上传"), std::string::npos);
}

}  // namespace
