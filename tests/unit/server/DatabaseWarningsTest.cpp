// The warnings serve gives at start about a database visitors cannot use yet.
#include "server/DatabaseWarnings.h"

#include "base/Log.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace server {
namespace {

namespace fs = std::filesystem;

class DatabaseWarningsTest : public ::testing::Test {
 protected:
  DatabaseWarningsTest() {
    char pattern[] = "/tmp/nd-dbwarn-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
    top_ = pattern;
  }
  ~DatabaseWarningsTest() override {
    fs::permissions(top_, fs::perms::owner_all);
    fs::remove_all(top_);
  }

  // The events of the warnings about `database`, and whether the check let it be upgraded.
  struct Told {
    std::vector<std::string> events;
    bool upgradable = false;
  };
  static Told warningsAbout(const fs::path& database) {
    Told told;
    const base::LogCapture capture([&](const std::string& line) {
      const auto at = line.find("event=");
      told.events.push_back(line.substr(at + 6, line.find(' ', at) - at - 6));
      EXPECT_NE(line.find("level=warn"), std::string::npos) << line;
      EXPECT_NE(line.find(" file=" + database.string() + " "), std::string::npos) << line;
    });
    told.upgradable = warnAboutDatabase(database);
    return told;
  }

  fs::path top_;
};

TEST_F(DatabaseWarningsTest, TellsWhatKeepsVisitorsFromTheDatabase) {
  const fs::path database = top_ / "db.sqlite3";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> events;
    bool upgradable;
  } cases[] = {
      {"missing", [] {}, {"database_missing"}, false},
      {"the net disk's", [&] { store::createSchema(database); }, {}, true},
      {"another program's",
       [&] { std::ofstream(database) << "not a database, just text"; },
       {"database_foreign"},
       false},
      {"empty", [&] { std::ofstream{database}; }, {"database_foreign"}, true},
  };
  for (const auto& c : cases) {
    fs::remove(database);
    c.make();
    const Told told = warningsAbout(database);
    EXPECT_EQ(told.events, c.events) << c.what;
    EXPECT_EQ(told.upgradable, c.upgradable) << c.what;
  }
}

// Runs `checks` as the user nobody when the test runs as root, whom no file's mode stops: in a
// child process that gives up root first and exits 0 when every check held.
void asUnprivileged(const fs::path& top, const std::function<void()>& checks) {
  if (::geteuid() != 0) {
    checks();
    return;
  }
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ASSERT_EQ(::chown(top.c_str(), kNobody, kNobody), 0);
  EXPECT_EXIT(
      {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
        checks();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Neither is upgraded: serve goes on with the database as it is.
TEST_F(DatabaseWarningsTest, TellsOfADatabaseOrFolderThatCannotBeWritten) {
  const fs::path database = top_ / "db.sqlite3";
  store::createSchema(database);
  asUnprivileged(top_, [&] {
    fs::permissions(database, fs::perms::owner_read);
    Told told = warningsAbout(database);
    EXPECT_EQ(told.events, std::vector<std::string>{"database_read_only"});
    EXPECT_FALSE(told.upgradable);
    fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(top_, fs::perms::owner_read | fs::perms::owner_exec);
    told = warningsAbout(database);
    EXPECT_EQ(told.events, std::vector<std::string>{"database_folder_read_only"});
    EXPECT_FALSE(told.upgradable);
  });
}

}  // namespace
}  // namespace server
