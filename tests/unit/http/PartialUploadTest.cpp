// A resumable upload's file: appends only at the offset safely on disk, one writer at a time,
// cut back after a failed or broken write, the offset read again from the file after a crash.
#include "FileContents.h"
#include "SmallFileSystem.h"
#include "http/PartialUpload.h"

#include <gtest/gtest.h>

#include <barrier>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace http {
namespace {

namespace fs = std::filesystem;
using Refusal = PartialUpload::Refusal;
using Writer = PartialUpload::Writer;

class PartialUploadTest : public testing::Test {
 protected:
  // Process id and test name in the path keep tests that run side by side out of each other's
  // files.
  fs::path dir_ =
      fs::temp_directory_path() / ("nd-partial-" + std::to_string(::getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir_, so it must stay declared after it.
  fs::path file_ = dir_ / "upload.part";

  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string contents() const { return testing_support::contents(file_); }
};

// Takes the variant by value so that the Writer can be moved out. A refusal throws with its
// number, which fails the test with a readable message.
Writer writerOf(std::variant<Writer, Refusal> appended) {
  if (auto* refusal = std::get_if<Refusal>(&appended)) {
    throw std::runtime_error("append refused: " + std::to_string(static_cast<int>(*refusal)));
  }
  return std::move(std::get<Writer>(appended));
}

// Leaves a Writer where it is. When the argument is a temporary, that Writer is dropped at the end
// of the calling statement and its claim on the upload ends there.
std::optional<Refusal> refusalOf(const std::variant<Writer, Refusal>& appended) {
  if (const auto* refusal = std::get_if<Refusal>(&appended)) return *refusal;
  return std::nullopt;
}

// Appends `bytes` at `offset` and commits them.
void appendWhole(PartialUpload& upload, std::uint64_t offset, const std::string& bytes) {
  Writer writer = writerOf(upload.append(offset));
  // An error code converts to true when it holds an error, hence ASSERT_FALSE for success. A
  // failure returns from this helper, not from the test that called it.
  ASSERT_FALSE(writer.write(bytes.data(), bytes.size()));
  ASSERT_FALSE(writer.commit());
}

TEST_F(PartialUploadTest, AppendsOnlyAtTheOffsetAndMovesItOnlyOnCommit) {
  auto upload = PartialUpload::create(file_, 10);
  EXPECT_EQ(upload->offset(), 0U);
  EXPECT_EQ(refusalOf(upload->append(1)), Refusal::WrongOffset);
  {
    Writer writer = writerOf(upload->append(0));
    ASSERT_FALSE(writer.write("hello", 5));
    EXPECT_EQ(upload->offset(), 0U) << "written is not yet safely on disk";
    ASSERT_FALSE(writer.commit());
  }
  EXPECT_EQ(upload->offset(), 5U);
  EXPECT_FALSE(upload->complete());
  EXPECT_EQ(refusalOf(upload->append(0)), Refusal::WrongOffset);
  EXPECT_EQ(refusalOf(upload->append(10)), Refusal::WrongOffset);
  {
    Writer writer = writerOf(upload->append(5));
    // From offset 5, six bytes would reach 11 of 10. The write is refused as a whole and the
    // writer stays usable, so the five bytes that follow still fit.
    EXPECT_EQ(writer.write("world!", 6), std::errc::file_too_large) << "past the length";
    ASSERT_FALSE(writer.write("world", 5));
    ASSERT_FALSE(writer.commit());
  }
  EXPECT_TRUE(upload->complete());
  EXPECT_EQ(contents(), "helloworld");
  EXPECT_THROW(PartialUpload::create(file_, 10), std::system_error) << "the file exists";
}

TEST_F(PartialUploadTest, BytesPutPastTheLengthAreNotCommitted) {
  auto upload = PartialUpload::create(file_, 4);
  appendWhole(*upload, 0, "ab");
  Writer writer = writerOf(upload->append(2));
  // Goes around Writer::write and its length check. The file now has 2 + 3 = 5 bytes of 4, which
  // commit has to find out from the file itself.
  ASSERT_EQ(::write(writer.descriptor(), "cde", 3), 3);  // as a splice into it would
  EXPECT_EQ(writer.commit(), std::errc::file_too_large);
  EXPECT_EQ(upload->offset(), 2U);
  // The writer is still alive here, so the failed commit itself has cut the file back.
  EXPECT_EQ(contents(), "ab");
}

TEST_F(PartialUploadTest, AWriterDroppedWithoutCommitLeavesTheFileAtTheOffset) {
  auto upload = PartialUpload::create(file_, 100);
  appendWhole(*upload, 0, "kept");
  {
    Writer writer = writerOf(upload->append(4));
    ASSERT_FALSE(writer.write("lost", 4));
  }
  EXPECT_EQ(upload->offset(), 4U);
  EXPECT_EQ(contents(), "kept");
  // Also shows that the dropped writer gave up its claim, as the upload would otherwise be busy.
  appendWhole(*upload, 4, "next");
  EXPECT_EQ(contents(), "keptnext");
}

// A body cut off midway: the source ends before the bytes the request promised.
TEST_F(PartialUploadTest, ACutWriteIsTakenBackAndTheUploadGoesOnFromTheOffset) {
  auto upload = PartialUpload::create(file_, 8192);
  appendWhole(*upload, 0, std::string(1000, 'a'));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Small enough for the pipe's buffer, so the write finishes although nobody reads yet.
  const std::string sent(3000, 'b');
  ASSERT_EQ(::write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(ends[1]);  // the client goes away
  {
    Writer writer = writerOf(upload->append(1000));
    std::size_t left = 4000;  // what the request's Content-Length said
    ssize_t moved = 0;
    // Once the pipe is empty and its write end closed, splice returns 0 and the loop ends with
    // 4000 - 3000 = 1000 bytes still owed.
    while (left > 0 &&
           (moved = ::splice(ends[0], nullptr, writer.descriptor(), nullptr, left, 0)) > 0) {
      left -= static_cast<std::size_t>(moved);
    }
    EXPECT_EQ(left, 1000U);
    EXPECT_EQ(fs::file_size(file_), 4000U) << "the cut bytes reached the file";
  }  // dropped: the request broke off
  ::close(ends[0]);
  EXPECT_EQ(upload->offset(), 1000U);
  EXPECT_EQ(fs::file_size(file_), 1000U);
  appendWhole(*upload, 1000, std::string(500, 'c'));
  EXPECT_EQ(contents(), std::string(1000, 'a') + std::string(500, 'c'));
}

TEST_F(PartialUploadTest, OfTwoWritersAtOnceOneWinsAndTheOtherIsRefusedAtOnce) {
  for (int round = 0; round < 50; ++round) {
    // The last round's file has to go first, since create refuses an existing one.
    fs::remove(file_);
    auto upload = PartialUpload::create(file_, 2);
    std::barrier bothAsked(2);
    // Each thread writes its own element, and both are read after the threads have joined, so no
    // lock is needed.
    std::optional<Refusal> refusals[2];
    auto write = [&](int who) {
      auto appended = upload->append(0);
      refusals[who] = refusalOf(appended);
      bothAsked.arrive_and_wait();  // the winner still holds its writer while the other asks
      if (refusals[who]) return;
      Writer writer = std::move(std::get<Writer>(appended));
      const char mark = who == 0 ? 'x' : 'y';
      EXPECT_FALSE(writer.write(&mark, 1));
      EXPECT_FALSE(writer.write(&mark, 1));
      EXPECT_FALSE(writer.commit());
    };
    {
      // The threads join at the end of this block, before the results are looked at.
      std::jthread first(write, 0);
      std::jthread second(write, 1);
    }
    ASSERT_NE(refusals[0].has_value(), refusals[1].has_value()) << "exactly one wins";
    // Reads whichever refusal exists. Removed is a mere fallback, as the ASSERT above has ruled
    // out that both are empty.
    EXPECT_EQ(refusals[0].value_or(refusals[1].value_or(Refusal::Removed)), Refusal::Busy);
    EXPECT_EQ(contents(), refusals[0] ? "yy" : "xx") << "no byte of the other's";
    EXPECT_EQ(upload->offset(), 2U);
  }
}

TEST_F(PartialUploadTest, ASecondOwnerOfTheFileIsRefusedAtOnce) {
  auto first = PartialUpload::create(file_, 10);
  try {
    // The same process asks twice, so the lock must hold against its own owner too. Classic fcntl
    // record locks would not, as they belong to the process.
    PartialUpload::open(file_, 10);
    ADD_FAILURE() << "a second owner was let in";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::device_or_resource_busy) << e.what();
  }
  first.reset();
  EXPECT_NO_THROW(PartialUpload::open(file_, 10)) << "free once the first has gone";
}

// A process that dies mid-append leaves what it wrote; the next one takes the file's length,
// synced, as the offset, and refuses a file longer than the upload.
TEST_F(PartialUploadTest, AfterACrashTheOffsetIsTheFilesLength) {
  PartialUpload::create(file_, 300).reset();
  {
    // The block ends this ownership before the fork. Otherwise the child would find the upload
    // busy and would inherit the open file.
    auto upload = PartialUpload::open(file_, 300);
    EXPECT_EQ(upload->offset(), 0U);
    appendWhole(*upload, 0, std::string(100, 'a'));
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto upload = PartialUpload::open(file_, 300);
    auto appended = upload->append(100);
    auto* writer = std::get_if<Writer>(&appended);
    // The exit status carries a failure to the parent, because a test failure recorded in the
    // child would be lost with it.
    if (!writer || writer->write(std::string(50, 'b').data(), 50)) ::_exit(1);
    ::_exit(0);  // no destructor runs: the writer neither commits nor cuts back
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto upload = PartialUpload::open(file_, 300);  // the dead process's lock went with it
  // 100 committed bytes and the 50 that the child wrote without a commit.
  EXPECT_EQ(upload->offset(), 150U);
  EXPECT_EQ(refusalOf(upload->append(100)), Refusal::WrongOffset);
  appendWhole(*upload, 150, std::string(150, 'c'));
  EXPECT_TRUE(upload->complete());
  // Lets go of the file first, or the open below would fail as busy and not for its length.
  upload.reset();

  try {
    PartialUpload::open(file_, 299);
    ADD_FAILURE() << "a file longer than its upload was taken";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_too_large) << e.what();
  }
}

TEST_F(PartialUploadTest, ADiskFullIsReportedAndLeavesTheUploadWhereItWas) {
  testing_support::SmallFileSystem disk(dir_ / "small", std::uint64_t{256} * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // The fixture's path now points into the small disk. As upload is declared after disk, it is
  // destroyed first and lets go of its file before the disk goes away.
  file_ = disk.folder() / "upload.part";
  // At 1 MiB the upload is longer than the 256 KiB disk, so space runs out before the length does.
  auto upload = PartialUpload::create(file_, std::uint64_t{1} << 20);
  const std::string block(std::size_t{64} * 1024, 'd');
  appendWhole(*upload, 0, block);
  {
    Writer writer = writerOf(upload->append(block.size()));
    std::error_code error;
    // With the block already committed, 15 more would make exactly 16 * 64 KiB = 1 MiB, so the
    // loop cannot pass the upload's length. The error must come from the disk.
    for (int i = 0; i < 15 && !error; ++i) error = writer.write(block.data(), block.size());
    EXPECT_EQ(error, std::errc::no_space_on_device);
  }
  EXPECT_EQ(upload->offset(), block.size());
  EXPECT_EQ(fs::file_size(file_), block.size());
  appendWhole(*upload, block.size(), block);  // the room the cut write held is free again
  EXPECT_EQ(upload->offset(), 2 * block.size());
}

TEST_F(PartialUploadTest, ARemovedUploadTakesNoMoreBytes) {
  auto upload = PartialUpload::create(file_, 10);
  appendWhole(*upload, 0, "ab");
  // The writer stays open across the removal, as when an upload is cancelled during a transfer.
  Writer writer = writerOf(upload->append(2));
  ASSERT_FALSE(writer.write("cd", 2));
  EXPECT_FALSE(upload->remove());
  EXPECT_FALSE(fs::exists(file_));
  // An unlinked file still takes writes through an open descriptor on POSIX systems, so commit has
  // to notice the removal and report it.
  EXPECT_EQ(writer.commit(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(upload->offset(), 2U);
  EXPECT_EQ(refusalOf(upload->append(2)), Refusal::Removed);
  EXPECT_FALSE(upload->remove()) << "removing again is no error";
}

}  // namespace
}  // namespace http
