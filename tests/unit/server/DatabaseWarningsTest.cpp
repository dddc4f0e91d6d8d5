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

  // The events of the warnings about `database`.
  static std::vector<std::string> warningsAbout(const fs::path& database) {
    std::vector<std::string> events;
    const base::LogCapture capture([&](const std::string& line) {
      const auto at = line.find("event=");
      events.push_back(line.substr(at + 6, line.find(' ', at) - at - 6));
      EXPECT_NE(line.find("level=warn"), std::string::npos) << line;
      EXPECT_NE(line.find(" file=" + database.string() + " "), std::string::npos) << line;
    });
    warnAboutDatabase(database);
    return events;
  }

  fs::path top_;
};

TEST_F(DatabaseWarningsTest, TellsWhatKeepsVisitorsFromTheDatabase) {
  const fs::path database = top_ / "db.sqlite3";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> events;
  } cases[] = {
      {"missing", [] {}, {"database_missing"}},
      {"the net disk's", [&] { store::createSchema(database); }, {}},
      {"another program's",
       [&] { std::ofstream(database) << "not a database, just text"; },
       {"database_foreign"}},
      {"empty", [&] { std::ofstream{database}; }, {"database_foreign"}},
  };
  for (const auto& c : cases) {
    fs::remove(database);
    c.make();
    EXPECT_EQ(warningsAbout(database), c.events) << c.what;
  }
}

TEST_F(DatabaseWarningsTest, TellsOfADatabaseOrFolderThatCannotBeWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes whatever the file's mode says";
  const fs::path database = top_ / "db.sqlite3";
  store::createSchema(database);
  fs::permissions(database, fs::perms::owner_read);
  EXPECT_EQ(warningsAbout(database), std::vector<std::string>{"database_read_only"});
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(top_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(warningsAbout(database), std::vector<std::string>{"database_folder_read_only"});
}

}  // namespace
}  // namespace server
