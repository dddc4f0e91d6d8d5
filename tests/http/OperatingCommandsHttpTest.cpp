// The built program's operating commands: --version, what it answers to a command line it
// cannot use, `backup` taken while the server takes uploads, and `check` on what it restores.
#include "FileContents.h"
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"

#include "server/commands/CommandLine.h"
#include "store/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

using testing_support::contents;
using testing_support::HttpClient;
using testing_support::NetdiskFixture;
using testing_support::NetdiskPage;
using testing_support::NetdiskServer;
using testing_support::ProgramOutput;
using testing_support::runNetdisk;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs the built program as an operator would and checks its exit code, standard output and
// standard error, often to the letter. Scratch databases and folders are prepared first, the
// command runs to its end, and then the files or the database are read back to confirm what it
// reported. Exit code 2 stands for an unusable command line and 1 for a command that failed or
// found problems. The cache and backup tests also keep servers running during the commands, so
// there the order of starting, stopping and copying decides the result.
class OperatingCommandsHttp : public testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS_PROGRAM_BUILT(); }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(OperatingCommandsHttp, VersionIsTheProjectsVersion) {
  const ProgramOutput run = runNetdisk({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  // The expected text is built from programVersion(), so a new version needs no change here, and
  // the comparison allows nothing but the name, the version and a line end.
  EXPECT_EQ(run.out, "netdisk " + std::string(server::programVersion()) + "\n");
}

TEST_F(OperatingCommandsHttp, CommandLineThatCannotBeUsedIsNamedAndEndsWithExitCode2) {
  struct Case {
    Lines args;
    // Entries of the form NAME=value, given to the program for this one run.
    Lines environment;
    std::string said;  // the first line of standard error
    // The second and last line of standard error. It points to the help of the command in use, or
    // to the general help when the command itself is unknown.
    std::string hint;
  };
  // Settings are tried both as options and as variables, and the message names the one the bad
  // value came from. With --port abc beside NETDISK_PORT=8080, the option is the one reported: a
  // good variable does not stand in for it. In a list only the unfit element is quoted, as proxy
  // is after 127.0.0.1. The block fd00::/129 fails because an IPv6 prefix has at most 128 bits.
  const Case cases[] = {
      {{"bogus"},
       {},
       "netdisk: unknown command 'bogus' (the commands: serve, init-db, user, backup, check, "
       "import-mdb, entry)",
       "Run 'netdisk --help' for more information."},
      {{"serve"},
       {"NETDISK_PORT=abc"},
       "netdisk: NETDISK_PORT: 'abc' is not a port number (0 to 65535)",
       "Run 'netdisk serve --help' for more information."},
      {{"serve", "--port", "abc"},
       {"NETDISK_PORT=8080"},
       "netdisk: --port: 'abc' is not a port number (0 to 65535)",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_DB_POOL=0"},
       "netdisk: NETDISK_DB_POOL: '0' is not a whole number above 0",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_UPLOAD_SIZE_LIMIT=4XB"},
       "netdisk: NETDISK_UPLOAD_SIZE_LIMIT: '4XB' is not a size: bytes, or with a unit such as "
       "4GiB or 500MB",
       "Run 'netdisk serve --help' for more information."},
      {{"serve", "--node", "../b"},
       {},
       "netdisk: --node: '../b' is not a node name: 1 to 32 letters, digits, '-' or '_'",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_NODE=node a"},
       "netdisk: NETDISK_NODE: 'node a' is not a node name: 1 to 32 letters, digits, '-' or '_'",
       "Run 'netdisk serve --help' for more information."},
      {{"serve", "--listen", "disk.example"},
       {},
       "netdisk: --listen: 'disk.example' is not an IP address (such as 127.0.0.1 or ::1)",
       "Run 'netdisk serve --help' for more information."},
      {{"serve", "--trusted-proxy", "10.0.0.0/8", "fd00::/129"},
       {},
       "netdisk: --trusted-proxy: 'fd00::/129' is not an IP address or a CIDR block (such as "
       "10.0.0.7, 10.0.0.0/8 or fd00::/8)",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_TRUSTED_PROXY=127.0.0.1, proxy"},
       "netdisk: NETDISK_TRUSTED_PROXY: 'proxy' is not an IP address or a CIDR block (such as "
       "10.0.0.7, 10.0.0.0/8 or fd00::/8)",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_LOG_LEVEL=debug"},
       "netdisk: NETDISK_LOG_LEVEL: 'debug' is not one of error, warn, info",
       "Run 'netdisk serve --help' for more information."},
      {{"serve", "--log-level", "verbose"},
       {},
       "netdisk: --log-level: 'verbose' is not one of error, warn, info",
       "Run 'netdisk serve --help' for more information."},
      {{"import-mdb", "--mdb", "db.mdb", "--files", "files", "--rename", "Wang"},
       {},
       "netdisk: --rename: 'Wang' is not OLD=NEW: an account's name, '=', and its new name",
       "Run 'netdisk import-mdb --help' for more information."},
      {{"serve", "--registration", "shut"},
       {},
       "netdisk: --registration: 'shut' is not open or closed",
       "Run 'netdisk serve --help' for more information."},
      {{"serve"},
       {"NETDISK_MIN_PASSWORD_LENGTH=-1"},
       "netdisk: NETDISK_MIN_PASSWORD_LENGTH: '-1' is not a whole number (0 or more)",
       "Run 'netdisk serve --help' for more information."},
      {{"user", "add", "ann", "--min-password-length", "few"},
       {},
       "netdisk: --min-password-length: 'few' is not a whole number (0 or more)",
       "Run 'netdisk user --help' for more information."},
      {{"backup"},
       {},
       "netdisk: --to is required",
       "Run 'netdisk backup --help' for more information."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const ProgramOutput run = runNetdisk(c.args, c.environment);
    EXPECT_EQ(run.exitCode, 2);
    // Compares the whole of standard error, so an extra line fails as surely as a wrong one.
    EXPECT_EQ(run.err, c.said + "\n" + c.hint + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(OperatingCommandsHttp, BackupReplacesAnExistingFileOnlyWithForce) {
  NetdiskFixture fixture;
  fixture.addEntry({.title = "lecture", .playUrl = "mms://media/video/lecture", .type = "video"});
  const fs::path copy = fixture.root() / "backup.sqlite3";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // command runs. It is no database, which makes a replaced file easy to tell from a kept one.
  std::ofstream(copy) << "last week's backup";
  const Lines args = {"backup", "--db", fixture.database().string(), "--to", copy.string()};

  const ProgramOutput refused = runNetdisk(args);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "netdisk backup: " + copy.string() + " exists; --force replaces it\n");
  // A refusal must leave the old file as it was, not cut short or emptied on the way to the error.
  EXPECT_EQ(contents(copy), "last week's backup");

  Lines forced = args;
  forced.push_back("--force");
  const ProgramOutput replaced = runNetdisk(forced);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  // Opening the copy as a database and finding the entry shows that --force replaced the old text
  // with a complete backup.
  auto restored = store::openSqliteReadOnly(copy);
  EXPECT_EQ(restored->query("SELECT FTitleName FROM tbFile").rows.at(0).at(0).asText(), "lecture");
}

// Makes the folders above the file too, and replaces a file that is already there.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// `check` reads the entries of either store.
class CheckCommandHttp : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base class returns only from its own SetUp, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    SKIP_UNLESS_PROGRAM_BUILT();
  }
};

TEST_P(CheckCommandHttp, CheckListsEachProblemAndEndsWithExitCode1) {
  NetdiskFixture fixture(GetParam());
  // The entry names a stored file that nothing has written yet, which is the first problem the
  // check should find.
  fixture.addEntry({.title = "photo.jpg", .resName = "20200101000000002.jpg", .type = "pic"});
  const Lines args = {"check", "--db", fixture.database().string(), "--root",
                      fixture.root().string()};
  ProgramOutput run = runNetdisk(args);
  EXPECT_EQ(run.exitCode, 1);
  // The path is given relative to the root, and the number is that of the first entry in a fresh
  // store.
  EXPECT_EQ(run.outLines(),
            Lines{"missing file: files/pic/20200101000000002.jpg (entry 1, 'photo.jpg')"});

  fs::create_directories(fixture.root() / "files/pic");
  // Writing the named file settles the missing one, and the next line adds a file without an
  // entry. The second run must therefore list the orphan alone.
  std::ofstream(fixture.root() / "files/pic/20200101000000002.jpg") << "picture";
  std::ofstream(fixture.root() / "files/pic/20200101000000003.jpg") << "left over";
  run = runNetdisk(args);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.outLines(), Lines{"orphan file: files/pic/20200101000000003.jpg"});

  fs::remove(fixture.root() / "files/pic/20200101000000003.jpg");
  run = runNetdisk(args);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  // Problems go to standard output and the summary to standard error, so a script can take an
  // empty output as a clean result.
  EXPECT_EQ(run.err, "netdisk check: no problems (1 entries with a stored file, 1 stored files)\n");
}

// `entry delete` removes what check names, the entry first and its file after; a file that
// cannot be removed keeps the entry.
TEST_P(CheckCommandHttp, EntryDeleteRemovesTheEntryThenItsFileAndKeepsItWhenTheFileStays) {
  NetdiskFixture fixture(GetParam());
  const fs::path pic = fixture.root() / "files/pic";
  // The three entries stand for the three outcomes: lost has no file, kept has one that can be
  // removed, and stuck has something in its place that cannot.
  const std::int64_t lost =
      fixture.addEntry({.title = "lost.jpg", .resName = "20200101000000002.jpg", .type = "pic"});
  const std::int64_t kept =
      fixture.addEntry({.title = "kept.jpg", .resName = "20200101000000003.jpg", .type = "pic"});
  const std::int64_t stuck =
      fixture.addEntry({.title = "stuck.jpg", .resName = "20200101000000004.jpg", .type = "pic"});
  write(pic / "20200101000000003.jpg", "picture");
  // Writing a file below 20200101000000004.jpg turns that name into a folder with content, and a
  // plain remove fails on a folder that is not empty.
  write(pic / "20200101000000004.jpg" / "inside", "a folder in the file's place");
  const Lines data = {"--db", fixture.database().string(), "--root", fixture.root().string()};
  // Takes its arguments by value, so the database and root can be appended without changing the
  // caller's list.
  auto run = [&](Lines args) {
    args.insert(args.end(), data.begin(), data.end());
    return runNetdisk(args);
  };
  ProgramOutput ran = run({"check"});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_TRUE(contains(ran.err, "netdisk entry delete FID")) << ran.err;

  ran = run({"entry", "delete", std::to_string(lost)});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  // A file that is already gone does not make the deletion fail; it is only mentioned, so entries
  // named by check as missing their file can be cleared this way.
  EXPECT_EQ(ran.out, "netdisk: entry " + std::to_string(lost) +
                         " ('lost.jpg') is deleted; its stored file "
                         "files/pic/20200101000000002.jpg was missing\n");
  ran = run({"entry", "delete", std::to_string(kept)});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_TRUE(contains(ran.out, "its stored file files/pic/20200101000000003.jpg is removed"));
  EXPECT_FALSE(fs::exists(pic / "20200101000000003.jpg"));
  // The same number a second time proves that the entry went with its file, and that an unknown
  // entry is an error.
  ran = run({"entry", "delete", std::to_string(kept)});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.err, "netdisk entry delete: there is no entry " + std::to_string(kept) + "\n");

  ran = run({"entry", "delete", std::to_string(stuck)});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_TRUE(contains(ran.err, "cannot remove files/pic/20200101000000004.jpg")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "; the entry is kept")) << ran.err;
  // One row is left: both deletions took effect, and the failed one lost nothing from the
  // catalogue.
  EXPECT_EQ(fixture.column("SELECT FTitleName FROM tbFile"), Lines{"stuck.jpg"});
}

// Runs each test of the suite once for every engine in kStoreEngines, with the engine's name in
// the test's name.
INSTANTIATE_TEST_SUITE_P(BothStores, CheckCommandHttp,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

// A scratch root of its own: the caches of the processes of an in-process fixture are no part of
// it.
struct ScratchRoot {
  ScratchRoot() { fs::create_directories(path); }
  ~ScratchRoot() { fs::remove_all(path); }
  // The process id keeps test processes that run side by side out of each other's folders. As a
  // member with an initialiser, the path is set before the constructor's body creates it.
  const fs::path path = fs::temp_directory_path() / ("nd-caches-" + std::to_string(::getpid()));
};

// What a killed node, a retired one and a process without a node name left in cache/ is listed
// with its size and, with --clean-caches, removed; the caches of a node that runs never are, and
// only files it has not touched for a day are listed.
TEST_F(OperatingCommandsHttp, CheckListsAndCleansTheCachesOfProcessesThatAreNotRunning) {
  // Declared before the servers, so it is destroyed after them and the folder is not removed while
  // they still use it.
  const ScratchRoot scratch;
  const fs::path& root = scratch.path;
  ASSERT_EQ(runNetdisk({"init-db", "--root", root.string()}).exitCode, 0);
  const fs::path program = testing_support::netdiskProgram();
  const fs::path database = root / "db.sqlite3";
  testing_support::ServeProcess a(program, root, database, {"--node", "a"});
  testing_support::ServeProcess b(program, root, database, {"--node", "b"});
  // A made-up session folder name of 32 letters. The parentheses matter: with braces the string
  // would hold just two characters.
  const std::string session(32, 'e');
  write(root / "cache/a" / session / "upload", "in flight");
  write(root / "cache/a" / session / "forgotten", "1234567");
  // Set back 48 hours, well past the one-day limit. Of the files of the running node a, this one
  // of 7 bytes is listed and the fresh upload beside it is not.
  fs::last_write_time(root / "cache/a" / session / "forgotten",
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  write(root / "cache/b" / session / "upload", "12345");
  // Lies directly in cache/ with no node folder between, the place of a process without a node
  // name.
  write(root / "cache" / session / "upload", "abc");
  // An empty folder: the plain check says nothing of it, but the cleaning run removes it and
  // reports 0 files.
  fs::create_directories(root / "cache/retired");
  // Node b has to be dead before the check, while a keeps running; that difference alone decides
  // which cache may be removed.
  b.kill();

  const Lines args = {"check", "--root", root.string()};
  const std::string running =
      "cache files unchanged for a day: cache/a/ (1 file, 7 bytes; node a is running)";
  ProgramOutput run = runNetdisk(args);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The whole list is compared, order included. The sizes are those of the texts written above: 3
  // bytes for abc and 5 for 12345.
  EXPECT_EQ(run.outLines(),
            (Lines{"cache of a process that is not running: cache/ (1 file, 3 bytes; the process "
                   "without a node name)",
                   running,
                   "cache of a process that is not running: cache/b/ (1 file, 5 bytes; node b)"}));

  Lines cleaning = args;
  cleaning.push_back("--clean-caches");
  run = runNetdisk(cleaning);
  // Still 1 after cleaning, because the old file of the running node a is listed but not removed.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.outLines(),
            (Lines{"removed cache/ (1 file, 3 bytes) of the process without a node name, which is "
                   "not running",
                   "removed cache/b/ (1 file, 5 bytes) of node b, which is not running",
                   "removed cache/retired/ (0 files, 0 bytes) of node retired, which is not "
                   "running",
                   running}));
  // The upload of the running node must survive the cleaning with its contents unchanged.
  EXPECT_EQ(contents(root / "cache/a" / session / "upload"), "in flight");
  EXPECT_FALSE(fs::exists(root / "cache" / session));
  EXPECT_FALSE(fs::exists(root / "cache/b"));
  EXPECT_FALSE(fs::exists(root / "cache/retired"));

  // Once a node runs again, its folder is its own.
  testing_support::ServeProcess again(program, root, database, {"--node", "b"});
  write(root / "cache/b" / session / "upload", "new");
  // Removes the last thing the check had to list, so the exit code can become 0.
  fs::remove(root / "cache/a" / session / "forgotten");
  run = runNetdisk(cleaning);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The same folder was removed while b was dead; with b running again, the cleaning run leaves
  // even a file just written there.
  EXPECT_EQ(contents(root / "cache/b" / session / "upload"), "new");
}

// A browser that uploads small files one after another until told to stop.
class Uploader {
 public:
  // The work runs in the thread's own function: it signs in once with its own client and page,
  // then uploads until a stop is asked for. The account ann must exist before this is constructed.
  explicit Uploader(std::uint16_t port)
      : thread_([this, port](std::stop_token stop) {
          HttpClient client(port);
          NetdiskPage page = NetdiskServer::open(client);
          NetdiskServer::signIn(client, page, "ann", "secret");
          // The stop is looked at only between uploads, so an upload that has begun is finished
          // and counted.
          for (int i = 0; !stop.stop_requested(); ++i) {
            NetdiskServer::upload(client, page, "upload" + std::to_string(i) + ".txt",
                                  "the contents of upload " + std::to_string(i));
            // Raised after the upload has returned, so done() never counts one that is still on
            // its way.
            ++done_;
          }
        }) {}
  int done() const { return done_; }
  void stop() {
    // Asks and then waits. Only after the join is done() final, and the later comparison with the
    // number of orphans depends on that.
    thread_.request_stop();
    thread_.join();
  }

 private:
  // Has to stay above thread_: members are initialised in order of declaration, so the counter
  // exists before the thread uses it, and it outlives the thread at destruction.
  std::atomic<int> done_{0};
  std::jthread thread_;
};

// Counts only entries with a stored file. The lectures that fill the database have just a play
// address, so they stay out of the count and it can be compared with the uploads.
std::int64_t storedEntries(const fs::path& database) {
  return store::openSqliteReadOnly(database)
      ->query("SELECT count(*) FROM tbFile WHERE FResName <> ''")
      .rows.at(0)
      .at(0)
      .asInt();
}

// The database first, then files/: every entry of the copy finds its file, and what the check
// lists beyond that are files stored after the copy, which may go.
TEST_F(OperatingCommandsHttp, BackupTakenDuringUploadsRestoresToACatalogueThatPassesTheCheck) {
  NetdiskServer server;
  NetdiskFixture& fixture = server.fixture();
  fixture.addUser("ann", "secret");
  {
    // Enough pages that the copy takes many steps while the uploads go on.
    auto database = store::openSqlite(fixture.database());
    // One transaction around all the inserts spares a commit for each of the 20000 rows.
    database->execute("BEGIN");
    for (int i = 0; i < 20000; ++i) {
      database->execute(
          "INSERT INTO tbFile (FTitleName, FPlayURL, FDate, FType, FOwner) VALUES (?, ?, ?, ?, ?)",
          {"lecture " + std::to_string(i), "mms://media/video/" + std::to_string(i),
           "2020-01-01 00:00:00", "video", "ann"});
    }
    database->execute("COMMIT");
  }
  // Starts after the block above has ended and its connection is gone, so the filling does not
  // compete with the uploads.
  Uploader uploader(server.port());
  while (uploader.done() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const fs::path restored = fixture.root() / "restored";
  fs::create_directories(restored);
  // Read before the backup starts, so these uploads were complete by then and the copy has to hold
  // at least as many.
  const int before = uploader.done();
  const ProgramOutput backup = runNetdisk(
      {"backup", "--db", fixture.database().string(), "--to", (restored / "db.sqlite3").string()});
  const int after = uploader.done();
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  // Guards the test itself: had no upload finished during the backup, the rest would prove nothing
  // about a copy taken under load.
  EXPECT_GT(after, before) << "the server went on taking uploads while the copy was made";
  uploader.stop();
  // Copied after the database and after the last upload, so the files are a superset of what the
  // copy's entries name. The other order could leave entries without a file.
  fs::copy(fixture.root() / "files", restored / "files", fs::copy_options::recursive);

  const std::int64_t copied = storedEntries(restored / "db.sqlite3");
  EXPECT_GE(copied, before);
  EXPECT_LE(copied, after);
  const Lines args = {"check", "--db", (restored / "db.sqlite3").string(), "--root",
                      restored.string()};
  const ProgramOutput first = runNetdisk(args);
  // Each upload missing from the copy left one file behind: with 40 uploads done and 25 in the
  // copy, 15 orphans are expected.
  EXPECT_EQ(first.outLines().size(), static_cast<std::size_t>(uploader.done() - copied));
  for (const std::string& line : first.outLines()) {
    const std::string mark = "orphan file: ";
    // A line about a missing file would stop the test here, as it would mean that the backup holds
    // an entry whose file was not copied.
    ASSERT_TRUE(line.starts_with(mark)) << line;
    // What follows the mark is a path relative to the root: for "orphan file: files/doc/x.txt" it
    // removes files/doc/x.txt below restored.
    fs::remove(restored / line.substr(mark.size()));
  }
  const ProgramOutput second = runNetdisk(args);
  EXPECT_EQ(second.exitCode, 0) << second.out;
  // The number must equal that of the copied entries, so removing the orphans took no file that an
  // entry still needs.
  EXPECT_TRUE(contains(second.err,
                       "no problems (" + std::to_string(copied) + " entries with a stored file"))
      << second.err;
}

}  // namespace
