// Stored file paths stay inside the files folder; copies never replace a file.
#include "FileContents.h"
#include "SmallFileSystem.h"
#include "store/FilesFolder.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <fstream>
#include <thread>

namespace {

using testing_support::contents;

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
  // Two writers (processes sharing the files folder, here threads) place their own copies
  // under the same names in `folder` at the same moment, name after name: each name goes to
  // exactly one of them, is told file_exists to the other, and holds the winner's bytes whole.
  void race(const std::filesystem::path& folder) {
    constexpr int kNames = 200;
    const std::string bytes[2] = {std::string(70000, 'a'), std::string(90000, 'b')};
    std::ofstream(dir_ / "source0", std::ios::binary) << bytes[0];
    std::ofstream(dir_ / "source1", std::ios::binary) << bytes[1];
    std::error_code results[2][kNames];
    std::barrier start(2);
    auto writer = [&](int w) {
      const auto source = dir_ / ("source" + std::to_string(w));
      for (int i = 0; i < kNames; ++i) {
        start.arrive_and_wait();
        results[w][i] = store::placeCopy(source, folder / std::to_string(i));
      }
    };
    std::jthread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    for (int i = 0; i < kNames; ++i) {
      SCOPED_TRACE("name " + std::to_string(i));
      const bool firstWon = !results[0][i];
      ASSERT_NE(firstWon, !results[1][i]) << "one writer, and only one, places each name";
      EXPECT_EQ(results[firstWon ? 1 : 0][i], std::errc::file_exists);
      EXPECT_TRUE(contents(folder / std::to_string(i)) == bytes[firstWon ? 0 : 1]);
    }
  }
};

TEST_F(PlaceCopy, CopiesAndNeverReplaces) {
  std::ofstream(dir_ / "source") << "new";
  std::ofstream(dir_ / "taken") << "old";
  EXPECT_FALSE(store::placeCopy(dir_ / "source", dir_ / "copy"));
  EXPECT_EQ(contents(dir_ / "copy"), "new");
  EXPECT_EQ(store::placeCopy(dir_ / "source", dir_ / "taken"), std::errc::file_exists);
  EXPECT_EQ(contents(dir_ / "taken"), "old");
  EXPECT_EQ(store::placeCopy(dir_ / "missing", dir_ / "other"),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
}

// The kernel copies between few pairs of file systems (EXDEV between a disk and a tmpfs):
// the bytes then go through a buffer, and a full destination leaves nothing behind.
TEST_F(PlaceCopy, OntoAnotherFileSystemCopiesTheBytesOrSaysItIsFull) {
  testing_support::SmallFileSystem other(dir_ / "other", std::uint64_t{256} * 1024);
  if (!other.mounted()) GTEST_SKIP() << other.why();
  std::string small(100000, '\0'), large(400000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  small = large.substr(0, small.size());
  std::ofstream(dir_ / "small", std::ios::binary) << small;
  std::ofstream(dir_ / "large", std::ios::binary) << large;

  EXPECT_FALSE(store::placeCopy(dir_ / "small", other.folder() / "a"));
  EXPECT_TRUE(contents(other.folder() / "a") == small);
  EXPECT_EQ(std::filesystem::hard_link_count(other.folder() / "a"), 1U) << "a copy, not a link";
  EXPECT_EQ(store::placeCopy(dir_ / "large", other.folder() / "a"), std::errc::file_exists);
  EXPECT_TRUE(contents(other.folder() / "a") == small);
  EXPECT_EQ(store::placeCopy(dir_ / "large", other.folder() / "b"), std::errc::no_space_on_device);
  EXPECT_FALSE(std::filesystem::exists(other.folder() / "b")) << "the partial copy is removed";
}

TEST_F(PlaceCopy, WritersRacingForOneNameNeverShareIt) {
  race(dir_);
}

TEST_F(PlaceCopy, WritersRacingForOneNameOnAnotherFileSystemNeverShareIt) {
  testing_support::SmallFileSystem other(dir_ / "other", std::uint64_t{64} * 1024 * 1024);
  if (!other.mounted()) GTEST_SKIP() << other.why();
  race(other.folder());
}

}  // namespace
