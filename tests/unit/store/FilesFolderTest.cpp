// Stored file paths stay inside the files folder; copies never replace a file.
#include "store/FilesFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(FilesFolder, OnlyPlainNamesMakeAPath) {
  std::filesystem::path files = "/srv/files";
  EXPECT_EQ(store::storedFilePath(files, "pic", "1.jpg"), files / "pic" / "1.jpg");
  for (auto [category, name] : {std::pair{"pic", ""},
                                {"", "1.jpg"},
                                {"pic", ".."},
                                {"..", "x"},
                                {"pic", "../db.sqlite3"},
                                {"pic", "a\\b"},
                                {"pic", "."},
                                {"pic/..", "x"},
                                {"pic", "a\nb"}}) {
    EXPECT_FALSE(store::storedFilePath(files, category, name)) << category << " " << name;
  }
}

class PlaceCopy : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("nd-copy-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(PlaceCopy, CopiesAndNeverReplaces) {
  std::ofstream(dir_ / "source") << "new";
  std::ofstream(dir_ / "taken") << "old";
  EXPECT_TRUE(store::placeCopy(dir_ / "source", dir_ / "copy"));
  EXPECT_EQ(read(dir_ / "copy"), "new");
  EXPECT_FALSE(store::placeCopy(dir_ / "source", dir_ / "taken"));
  EXPECT_EQ(read(dir_ / "taken"), "old");
  EXPECT_FALSE(store::placeCopy(dir_ / "missing", dir_ / "other"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
}

}  // namespace
