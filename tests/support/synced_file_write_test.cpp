#include "support/synced_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Parts of every size, on and off the block bounds, larger than a buffer, and nothing at all:
// the file holds them in order, and each part taken stays readable until the next is taken.
TEST(FileAppenderTest, WritesThePartsInOrder) {
  const TempDir dir;
  const std::vector<std::size_t> sizes = {
      0, 1, 4095, 4096, 4097, 8 * kMiB - 5, 3 * kMiB, 19 * kMiB + 3, 0, 12, kMiB};
  const std::string text = patterned(40 * kMiB);
  const auto path = dir.path() / "appended";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    FileAppender appender(fd);
    const char* taken = nullptr;
    std::size_t taken_size = 0;
    for (std::size_t size : sizes) {
      SCOPED_TRACE(size);
      char* room = appender.room(size + 100);  // more room than is filled
      const std::string_view part = std::string_view(text).substr(expected.size() % kMiB, size);
      std::copy(part.begin(), part.end(), room);
      if (taken != nullptr) {
        EXPECT_TRUE(std::string_view(taken, taken_size) ==
                    std::string_view(expected).substr(expected.size() - taken_size));
      }
      appender.take(size);
      expected += part;
      taken = room;
      taken_size = size;
      EXPECT_EQ(appender.size(), expected.size());
    }
    EXPECT_TRUE(appender.finish());
  }
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_TRUE(read_file(path) == expected);
}

TEST(FileAppenderTest, AFailedWriteIsReportedAtTheEnd) {
  const TempDir dir;
  const auto path = dir.write("read-only", "");
  for (const std::size_t size : {std::size_t{10}, 9 * kMiB}) {
    SCOPED_TRACE(size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileAppender appender(fd);
    std::fill_n(appender.room(size), size, 'x');
    appender.take(size);
    errno = 0;
    EXPECT_FALSE(appender.finish());
    EXPECT_EQ(errno, EBADF);
    ::close(fd);
  }
}

}  // namespace
}  // namespace zarovadav2::support
