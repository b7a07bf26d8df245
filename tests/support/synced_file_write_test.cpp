#include "support/synced_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "common/temp_dir.hpp"

namespace zarovadav2::support {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bytes that differ from block to block and within a block, so that a chunk written at the wrong
// offset or twice shows.
std::string patterned(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>((i * 131 + i / 4096) % 251);
  return text;
}

// Both roads: small texts through the page cache, large ones written directly with their last
// partial block after; sizes on and off the block and buffer bounds.
TEST(SyncedFileWriteTest, WritesEveryByteAtItsPlace) {
  const TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, 128 * kMiB - 1,
                                 128 * kMiB, 128 * kMiB + 3 * 4096 + 17, 136 * kMiB + 1}) {
    SCOPED_TRACE(size);
    const std::string text = patterned(size);
    const auto path = dir.path() / ("out-" + std::to_string(size));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_new_file_for_sync(fd, text));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    // Direct writes leave the descriptor as it was opened.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(read_file(path) == text);
  }
}

TEST(SyncedFileWriteTest, FailedWritesReportTheirCause) {
  const TempDir dir;
  const auto path = dir.write("read-only", "");
  for (const std::size_t size : {std::size_t{10}, 129 * kMiB}) {
    SCOPED_TRACE(size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(write_new_file_for_sync(fd, std::string(size, 'x')));
    EXPECT_EQ(errno, EBADF);
    ::close(fd);
  }
}

// The front written while the text grows, the text moved once in between (after a wait), and the
// rest written after: the file holds the text.
TEST(SyncedFileWriteTest, AGrowingTextIsWrittenWhileItGrows) {
  const TempDir dir;
  const std::string text = patterned(40 * kMiB + 12345);
  const auto path = dir.path() / "grown";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string first_home = text.substr(0, 20 * kMiB + 100);
  std::size_t written = 0;
  {
    GrowingFileWriter writer(fd);
    writer.offer(first_home.data(), 5 * kMiB + 7);
    writer.offer(first_home.data(), first_home.size());
    writer.wait();
    std::string().swap(first_home);  // the text moves
    writer.offer(text.data(), 33 * kMiB + 1);
    written = writer.stop();
  }
  EXPECT_EQ(written % 4096, 0u);
  EXPECT_LE(written, 33 * kMiB + 1);
  EXPECT_GT(written, 0u);  // direct writes are taken here
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0);
  EXPECT_TRUE(write_new_file_for_sync(fd, text, written));
  ASSERT_EQ(::close(fd), 0);
  EXPECT_TRUE(read_file(path) == text);

  // Told of more in the file than the text holds, it writes the text again from the start.
  const int again = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(write_new_file_for_sync(again, "short", 8192));
  ASSERT_EQ(::close(again), 0);
  EXPECT_EQ(read_file(path), "short");
}

TEST(SyncedFileWriteTest, AGrowingFileThatCannotBeWrittenSaysNothingWasWritten) {
  const TempDir dir;
  const auto path = dir.write("read-only", "");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = patterned(9 * kMiB);
  GrowingFileWriter writer(fd);
  writer.offer(text.data(), text.size());
  writer.wait();
  EXPECT_EQ(writer.stop(), 0u);
  ::close(fd);
}

}  // namespace
}  // namespace zarovadav2::support
