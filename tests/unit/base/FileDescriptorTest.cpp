/*
 * Checks that a descriptor has one owner at a time and is closed once, by asking the kernel about
 * the raw number after each move, reset or release. The tests open /dev/null for real descriptors
 * and keep the bare number beside the owner, since the owner forgets it.
 */
#include "base/FileDescriptor.h"

#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace base {
namespace {

int openNull() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool isOpen(int fd) {
  // F_GETFD changes nothing and fails for a number that is not open.
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, MovesOwnershipAndClosesOnlyWhatItStillHolds) {
  FileDescriptor first{openNull()};
  const int fd = first.get();
  ASSERT_TRUE(first.isOpen());

  FileDescriptor second{std::move(first)};
  EXPECT_EQ(second.get(), fd);

  FileDescriptor third{openNull()};
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_FALSE(isOpen(replaced)) << "assigning over an owner closes what it held";
  EXPECT_EQ(third.get(), fd);

  // The reference hides the self-move from compilers that warn about it.
  FileDescriptor& alias = third;
  third = std::move(alias);
  EXPECT_TRUE(isOpen(fd)) << "assigning an owner to itself keeps its descriptor";

  first = FileDescriptor{};
  second = FileDescriptor{};
  EXPECT_TRUE(isOpen(fd)) << "owners moved from close nothing";

  third.reset();
  EXPECT_FALSE(isOpen(fd));
  EXPECT_FALSE(third.isOpen());
}

// The kernel hands out the lowest free number, so a second close would hit the newcomer.
TEST(FileDescriptor, ClosesExactlyOnce) {
  int newcomer = -1;
  {
    // The inner block makes the destructor run while the newcomer holds the old number.
    FileDescriptor owner{openNull()};
    const int fd = owner.get();
    owner.reset();
    newcomer = openNull();
    ASSERT_EQ(newcomer, fd);
  }
  EXPECT_TRUE(isOpen(newcomer)) << "the owner closed its descriptor a second time";
  ::close(newcomer);
}

TEST(FileDescriptor, ReleaseGivesTheDescriptorUpUnclosed) {
  int fd = -1;
  {
    FileDescriptor owner{openNull()};
    fd = owner.release();
    EXPECT_FALSE(owner.isOpen());
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(isOpen(fd));
  ::close(fd);
}

}  // namespace
}  // namespace base
