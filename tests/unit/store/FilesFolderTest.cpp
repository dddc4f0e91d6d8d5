// Stored file paths stay inside the files folder; copies never replace a file.
#include "SmallFileSystem.h"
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
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(PlaceCopy, CopiesAndNeverReplaces) {
  std::ofstream(dir_ / "source") << "new";
  std::ofstream(dir_ / "taken") << "old";
  EXPECT_FALSE(store::placeCopy(dir_ / "source", dir_ / "copy"));
  EXPECT_EQ(read(dir_ / "copy"), "new");
  EXPECT_EQ(store::placeCopy(dir_ / "source", dir_ / "taken"), std::errc::file_exists);
  EXPECT_EQ(read(dir_ / "taken"), "old");
  EXPECT_EQ(store::placeCopy(dir_ / "missing", dir_ / "other"),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
}

// The kernel copies between few pairs of file systems (EXDEV between a disk and a tmpfs):
// the bytes then go through a buffer, and a full destination leaves nothing behind.
TEST_F(PlaceCopy, OntoAnotherFileSystemCopiesTheBytesOrSaysItIsFull) {
  testing_support::SmallFileSystem other(dir_ / "other", 256 * 1024);
  if (!other.mounted()) GTEST_SKIP() << other.why();
  std::string small(100000, '\0'), large(400000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  small = large.substr(0, small.size());
  std::ofstream(dir_ / "small", std::ios::binary) << small;
  std::ofstream(dir_ / "large", std::ios::binary) << large;

  EXPECT_FALSE(store::placeCopy(dir_ / "small", other.folder() / "a"));
  EXPECT_TRUE(read(other.folder() / "a") == small);
  EXPECT_EQ(std::filesystem::hard_link_count(other.folder() / "a"), 1U) << "a copy, not a link";
  EXPECT_EQ(store::placeCopy(dir_ / "large", other.folder() / "a"), std::errc::file_exists);
  EXPECT_TRUE(read(other.folder() / "a") == small);
  EXPECT_EQ(store::placeCopy(dir_ / "large", other.folder() / "b"), std::errc::no_space_on_device);
  EXPECT_FALSE(std::filesystem::exists(other.folder() / "b")) << "the partial copy is removed";
}

}  // namespace
