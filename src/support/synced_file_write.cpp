#include "support/synced_file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "support/huge_pages.hpp"
#include "support/named_thread.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::support {
namespace {

// A block this large is copied into the page cache at a few hundred MB/s on a virtual machine
// (every page is new memory, and the system throttles a writer with that many dirty pages), and
// the sync after it waits for the whole of it. Written directly from two reused buffers, a 1.3 GB
// block is on the disk and synced in 0.7-0.95 s, where one write and a sync took 1.1-3.2 s. A
// block of about 100 MB is written as fast either way, and the page cache spares it the buffers.
constexpr std::size_t kDirectWriteBytes = std::size_t{128} << 20;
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

// A buffer direct writes can be made from; null when the system has no memory for it.
BounceBuffer allocate_bounce_buffer() {
  BounceBuffer buffer(static_cast<char*>(std::aligned_alloc(kBounceAlignment, kBounceBytes)));
  if (buffer)
    advise_huge_pages(buffer.get(), kBounceBytes);
  return buffer;
}

// The text's whole blocks written directly, each helper copying its chunks into a buffer of its
// own (the text's memory is seldom aligned to a block). False on the first failed write.
bool write_whole_blocks_directly(int fd, std::string_view bytes, std::size_t from,
                                 std::size_t whole) {
  const std::size_t chunks = (whole - from + kBounceBytes - 1) / kBounceBytes;
  std::vector<BounceBuffer> buffers(kDirectWriters);
  std::atomic<bool> failed{false};
  std::atomic<int> failure{0};
  parallel_for_each_index(chunks, kDirectWriters, "file_write",
                          [&](std::size_t chunk, unsigned worker) {
                            if (failed.load(std::memory_order_relaxed))
                              return;
                            BounceBuffer& buffer = buffers[worker];
                            if (!buffer && !(buffer = allocate_bounce_buffer())) {
                              failure = ENOMEM;
                              failed = true;
                              return;
                            }
                            const std::size_t offset = from + chunk * kBounceBytes;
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
  return write_new_file_for_sync(fd, bytes, 0);
}

bool write_new_file_for_sync(int fd, std::string_view bytes, std::size_t written) {
  if (written > bytes.size()) {
    // More is in the file than the text holds: it is written again from the start.
    if (::ftruncate(fd, 0) != 0)
      return false;
    written = 0;
  }
  if (bytes.size() - written < kDirectWriteBytes) {
    return pwrite_all(fd, bytes.data() + written, bytes.size() - written,
                      static_cast<off_t>(written));
  }
  const std::size_t whole = bytes.size() / kDirectAlignment * kDirectAlignment;
  if (set_direct(fd, true)) {
    const bool direct = write_whole_blocks_directly(fd, bytes, written, whole);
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

// The appender's writer: one job at a time, a buffer's whole blocks at their offset.
struct FileAppender::Writer {
  int fd;
  bool direct = false;
  std::mutex mutex;
  std::condition_variable changed;
  const char* data = nullptr;
  std::size_t length = 0;
  std::uint64_t offset = 0;
  bool pending = false;
  bool failed = false;
  int failure = 0;
  bool stopping = false;
  std::thread thread;

  // Writes one job; a file system that takes O_DIRECT and then refuses a direct write gets this
  // and every later one through the page cache.
  void write(const char* from, std::size_t size, std::uint64_t at) {
    const off_t where = static_cast<off_t>(at);
    bool ok = pwrite_all(fd, from, size, where);
    if (!ok && direct && errno == EINVAL && set_direct(fd, false)) {
      direct = false;
      ok = pwrite_all(fd, from, size, where);
    }
#ifdef __linux__
    if (ok && !direct)
      (void)::sync_file_range(fd, where, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#endif
    if (!ok) {
      failure = errno;
      failed = true;
    }
  }

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return stopping || pending; });
      if (!pending)
        return;
      lock.unlock();
      if (!failed)
        write(data, length, offset);
      lock.lock();
      pending = false;
      changed.notify_all();
    }
  }

  void submit(const char* from, std::size_t size, std::uint64_t at) {
    if (!thread.joinable()) {
      if (!failed)
        write(from, size, at);
      return;
    }
    std::lock_guard lock(mutex);
    data = from;
    length = size;
    offset = at;
    pending = true;
    changed.notify_all();
  }

  void wait_idle() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !pending; });
  }

  void stop() {
    if (!thread.joinable())
      return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      changed.notify_all();
    }
    thread.join();
  }
};

FileAppender::FileAppender(int fd) : writer_(std::make_unique<Writer>()) {
  writer_->fd = fd;
  writer_->direct = set_direct(fd, true);
  Result<std::thread> thread =
      try_start_named_thread("file_write", [writer = writer_.get()] { writer->run(); });
  if (thread.ok())
    writer_->thread = std::move(thread).value();
}

FileAppender::~FileAppender() {
  writer_->wait_idle();
  writer_->stop();
  for (Buffer& buffer : buffers_)
    std::free(buffer.data);
}

void FileAppender::reserve(Buffer& buffer, std::size_t size, std::size_t keep) {
  if (buffer.capacity >= size)
    return;
  const std::size_t capacity = std::max(
      kBounceAlignment, (size + kBounceAlignment - 1) / kBounceAlignment * kBounceAlignment);
  char* grown = static_cast<char*>(std::aligned_alloc(kBounceAlignment, capacity));
  if (grown == nullptr)
    throw std::bad_alloc();
  // A small block's rounds seldom fill their buffer: in small pages only what they write is
  // resident (3 MiB less for a 17 MB folder).
  if (capacity >= kBounceBytes)
    advise_huge_pages(grown, capacity);
  if (keep > 0)
    std::memcpy(grown, buffer.data, keep);
  std::free(buffer.data);
  buffer = {grown, capacity};
}

char* FileAppender::room(std::size_t size) {
  Buffer& buffer = buffers_[filling_];
  reserve(buffer, carried_ + size, carried_);
  return buffer.data + carried_;
}

void FileAppender::take(std::size_t size) {
  const std::size_t filled = carried_ + size;
  taken_ += size;
  const std::size_t whole = filled / kDirectAlignment * kDirectAlignment;
  // The other buffer is free once the writer is done with it: it takes this one's partial block,
  // and this one's bytes stay in place until the next call.
  writer_->wait_idle();
  Buffer& full = buffers_[filling_];
  Buffer& next = buffers_[filling_ ^ 1];
  reserve(next, filled - whole, 0);
  if (filled > whole)
    std::memcpy(next.data, full.data + whole, filled - whole);
  if (whole > 0)
    writer_->submit(full.data, whole, written_);
  written_ += whole;
  carried_ = filled - whole;
  filling_ ^= 1;
}

bool FileAppender::finish() {
  writer_->wait_idle();
  writer_->stop();
  if (writer_->direct && !set_direct(writer_->fd, false))
    return false;
  writer_->direct = false;
  if (carried_ > 0 && !writer_->failed)
    writer_->write(buffers_[filling_].data, carried_, written_);
  carried_ = 0;
  if (writer_->failed) {
    errno = writer_->failure;
    return false;
  }
  return true;
}

}  // namespace zarovadav2::support
