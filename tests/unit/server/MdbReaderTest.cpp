// mdb-export as the reader runs it, when reading its output fails.
#include "server/import/MdbReader.h"

#include "ui/session/Random.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>

namespace server {
namespace {

namespace fs = std::filesystem;

// The process's address space in bytes.
rlim_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// An mdb-export that writes without end fills the memory of a reader with little room: the
// reader gives up, and mdb-export is gone and waited for, not left as a zombie. Runs in a child
// process, whose memory limit and children are its own.
TEST(MdbReader, AnErrorWhileReadingTheOutputLeavesNoProcessBehind) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const fs::path folder = fs::temp_directory_path() / ("nd-mdb-" + ui::randomHex(6));
  fs::create_directories(folder);
  std::ofstream(folder / "mdb-export")
      << "#!/bin/sh\nexec /usr/bin/yes 0123456789abcdef0123456789\n";
  fs::permissions(folder / "mdb-export", fs::perms::owner_all);
  std::ofstream(folder / "db.mdb") << std::string("\0\1\0\0Standard Jet DB\0", 20);

  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::setenv("PATH", folder.c_str(), 1);
    const rlim_t limit = addressSpace() + (rlim_t{256} << 20);
    const rlimit room{limit, limit};
    if (::setrlimit(RLIMIT_AS, &room) != 0) ::_exit(3);
    try {
      readMdbTable(folder / "db.mdb", "tbUser");
      ::_exit(4);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      ::_exit(5);
    }
    ::_exit(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  fs::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: mdb-export was left unwaited; 3 to 5: no memory error";
}

}  // namespace
}  // namespace server
