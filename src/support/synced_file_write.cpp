#include "support/synced_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/huge_pages.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::support {
namespace {

// A block this large is copied into the page cache at a few hundred MB/s on a virtual machine
// (every page is new memory, and the system throttles a writer with that many dirty pages), and
// the sync after it waits for the whole of it. Written directly from two reused buffers, a 1.3 GB
// block is on the disk and synced in 0.7-0.95 s, where one write and a sync took 1.1-3.2 s.
constexpr std::size_t kDirectWriteBytes = std::size_t{64} << 20;
// Offsets, lengths and buffers of direct writes are multiples of this (the largest logical block
// size in use); the text's last partial block goes through the page cache.
constexpr std::size_t kDirectAlignment = 4096;
constexpr std::size_t kBounceBytes = std::size_t{8} << 20;
constexpr std::size_t kBounceAlignment = std::size_t{2} << 20;
constexpr unsigned kDirectWriters = 2;
// Where direct writes can't be had, the page cache's write-back is started after every step.
constexpr std::size_t kWriteBackStepBytes = std::size_t{32} << 20;

static_assert(kBounceBytes % kDirectAlignment == 0 && kBounceBytes % kBounceAlignment == 0);

bool pwrite_all(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

bool set_direct(int fd, bool direct) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0)
    return false;
  const int wanted = direct ? flags | O_DIRECT : flags & ~O_DIRECT;
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool write_through_page_cache(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const std::size_t step = std::min(bytes.size(), kWriteBackStepBytes);
    if (!pwrite_all(fd, bytes.data(), step, offset))
      return false;
#ifdef __linux__
    // Only a hint: where write-back can't start early, the sync still writes everything.
    (void)::sync_file_range(fd, offset, static_cast<off_t>(step), SYNC_FILE_RANGE_WRITE);
#endif
    offset += static_cast<off_t>(step);
    bytes.remove_prefix(step);
  }
  return true;
}

struct FreeBuffer {
  void operator()(char* buffer) const { std::free(buffer); }
};
using BounceBuffer = std::unique_ptr<char, FreeBuffer>;

// The text's whole blocks written directly, each helper copying its chunks into a buffer of its
// own (the text's memory is seldom aligned to a block). False on the first failed write.
bool write_whole_blocks_directly(int fd, std::string_view bytes, std::size_t whole) {
  const std::size_t chunks = (whole + kBounceBytes - 1) / kBounceBytes;
  std::vector<BounceBuffer> buffers(kDirectWriters);
  std::atomic<bool> failed{false};
  std::atomic<int> failure{0};
  parallel_for_each_index(
      chunks, kDirectWriters, "file_write", [&](std::size_t chunk, unsigned worker) {
        if (failed.load(std::memory_order_relaxed))
          return;
        BounceBuffer& buffer = buffers[worker];
        if (!buffer) {
          buffer.reset(static_cast<char*>(std::aligned_alloc(kBounceAlignment, kBounceBytes)));
          if (!buffer) {
            failure = ENOMEM;
            failed = true;
            return;
          }
          advise_huge_pages(buffer.get(), kBounceBytes);
        }
        const std::size_t offset = chunk * kBounceBytes;
        const std::size_t length = std::min(kBounceBytes, whole - offset);
        std::memcpy(buffer.get(), bytes.data() + offset, length);
        if (!pwrite_all(fd, buffer.get(), length, static_cast<off_t>(offset))) {
          failure = errno;
          failed = true;
        }
      });
  if (failed)
    errno = failure;
  return !failed;
}

}  // namespace

bool write_new_file_for_sync(int fd, std::string_view bytes) {
  if (bytes.size() < kDirectWriteBytes)
    return pwrite_all(fd, bytes.data(), bytes.size(), 0);
  const std::size_t whole = bytes.size() / kDirectAlignment * kDirectAlignment;
  if (set_direct(fd, true)) {
    const bool direct = write_whole_blocks_directly(fd, bytes, whole);
    const int direct_failure = errno;
    if (!set_direct(fd, false))
      return false;
    if (direct) {
      return pwrite_all(fd, bytes.data() + whole, bytes.size() - whole, static_cast<off_t>(whole));
    }
    // A file system may take O_DIRECT and still refuse the writes; a full disk fails either way.
    if (direct_failure != EINVAL) {
      errno = direct_failure;
      return false;
    }
  }
  return write_through_page_cache(fd, bytes);
}

}  // namespace zarovadav2::support
