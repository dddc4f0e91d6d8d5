// The test-made Access files read back with mdbtools, as the importer reads them.
#include "JetWriter.h"
#include "OldInstallation.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Searches the folders of PATH in order and returns the first match. With no match it records a
// test failure and still returns the bare name, so the caller goes on. An unset PATH counts as
// empty, since a null pointer must not reach the string stream.
fs::path onPath(const std::string& program) {
  const char* variable = std::getenv("PATH");
  std::istringstream path(variable ? variable : "");
  for (std::string folder; std::getline(path, folder, ':');)
    if (fs::exists(fs::path(folder) / program)) return fs::path(folder) / program;
  ADD_FAILURE() << program << " is not on PATH: install Debian's mdbtools";
  return program;
}

class JetWriterTest : public ::testing::Test {
 protected:
  // Static because it runs as the initialiser of folder_, before the fixture is fully built.
  static fs::path scratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "nd_jet_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    return pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  const fs::path folder_ = scratchFolder();
};

TEST_F(JetWriterTest, MdbToolsListsTheTablesAndExportsEveryRowAsWritten) {
  JetTable table{"tbSample",
                 {{"ID", JetType::Long, 0, true},
                  {"Title", JetType::Text, 5},
                  {"Flag", JetType::Boolean},
                  {"Count", JetType::Short}},
                 {}};
  // Count is null in each seventh row and Flag is set in the even ones. Titles outgrow the
  // declared width of 5, such as the eight characters of row 120, and must come back whole.
  for (int i = 1; i <= 120; ++i)  // more rows than one page holds
    table.rows.push_back({i, std::string("标题 \"") + std::to_string(i) + "\"", i % 2 == 0,
                          i % 7 == 0 ? JetValue() : JetValue(i * 3)});
  // A null title beside a zero count shows that null and 0 stay apart in the export.
  table.rows.push_back({121, std::nullopt, false, 0});
  writeJetFile(folder_ / "sample.mdb", {table, {"tbEmpty", {{"X", JetType::Text}}, {}}});

  ProgramOutput tables =
      runProgram(onPath("mdb-tables"), {"-1", (folder_ / "sample.mdb").string()});
  EXPECT_EQ(tables.out, "tbSample\ntbEmpty\n") << tables.err;
  ProgramOutput schema = runProgram(onPath("mdb-schema"), {(folder_ / "sample.mdb").string()});
  EXPECT_NE(schema.out.find("[Title]\t\t\tText (5)"), std::string::npos) << schema.out;

  ProgramOutput rows =
      runProgram(onPath("mdb-export"), {(folder_ / "sample.mdb").string(), "tbSample"});
  ASSERT_EQ(rows.exitCode, 0) << rows.err;
  EXPECT_EQ(rows.err, "");
  std::vector<std::string> lines = rows.outLines();
  // One header line, 120 rows from the loop and the row added after it.
  ASSERT_EQ(lines.size(), 122u);
  EXPECT_EQ(lines[0], "ID,Title,Flag,Count");
  // CSV doubles the quotes inside a quoted value; the last 3 is 1 * 3.
  EXPECT_EQ(lines[1], "1,\"标题 \"\"1\"\"\",0,3");
  EXPECT_EQ(lines[7], "7,\"标题 \"\"7\"\"\",0,");
  EXPECT_EQ(lines[120], "120,\"标题 \"\"120\"\"\",1,360");
  EXPECT_EQ(lines[121], "121,,0,0");
}

TEST_F(JetWriterTest, TheOlderInstallationHasBothTablesWithAllTheirRows) {
  const auto old = old_installation::make(folder_ / "old");
  ProgramOutput users = runProgram(onPath("mdb-export"), {old.mdb.string(), "tbUser"});
  ProgramOutput files = runProgram(onPath("mdb-export"), {old.mdb.string(), "tbFile"});
  // The extra 1 is the header line; the count holds as long as no value contains a line break.
  EXPECT_EQ(users.outLines().size(), 1u + old_installation::kAccounts) << users.err;
  EXPECT_EQ(files.outLines().size(), 1u + old_installation::kEntries) << files.err;
  EXPECT_NE(files.out.find(",\"公司年会录像\",,\"mms://"), std::string::npos) << files.out;
}

}  // namespace
