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
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, 64 * kMiB - 1,
                                 64 * kMiB, 64 * kMiB + 3 * 4096 + 17, 80 * kMiB + 1}) {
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
  for (const std::size_t size : {std::size_t{10}, 65 * kMiB}) {
    SCOPED_TRACE(size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(write_new_file_for_sync(fd, std::string(size, 'x')));
    EXPECT_EQ(errno, EBADF);
    ::close(fd);
  }
}

}  // namespace
}  // namespace zarovadav2::support
