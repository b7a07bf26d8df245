/*
 * Reads a regular file whole, taking its size from one stat and refusing by size and kind before
 * opening. The opened descriptor is then compared with that first stat, and exactly the promised
 * number of bytes is read from it. A replaced or shrunken file therefore gives an error rather
 * than partial text.
 */
#include "preview/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.hpp"
#include "support/paths.hpp"
#include "support/size_text.hpp"

namespace zarovadav2::preview {
namespace {

support::Error read_error(const std::string& shown, std::string_view reason) {
  return support::Error::format("Failed to read file '{}': {}", shown, reason);
}

// Inode numbers repeat across file systems, so the device has to match too.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads exactly `size` bytes from `fd`; fewer means the file shrank while it was read.
support::Result<std::string> read_exactly(int fd, std::size_t size, const std::string& shown) {
  std::string bytes;
  try {
    // Without a limit the size may be more than memory can hold; the failed allocation becomes an
    // ordinary read error.
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return read_error(shown, support::system_error_text(ENOMEM));
  }
  std::size_t used = 0;
  while (used < size) {
    // A read may return less than asked: for size 10, a first read of 6 makes the next ask for 4
    // at offset 6. A 0 there means the file ended early.
    ssize_t got = ::read(fd, bytes.data() + used, size - used);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return read_error(shown, support::system_error_text(errno));
    }
    if (got == 0)
      return read_error(shown, "the file changed while it was read");
    used += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

support::Result<std::string> read_file_for_preview(const std::filesystem::path& path,
                                                   std::int64_t size_limit) {
  // For messages only; the system calls take the original path.
  std::string shown = support::path_to_text_lossy(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return support::Error::format("Failed to get metadata for '{}': {}", shown,
                                  support::system_error_text(errno));
  auto size = static_cast<std::uint64_t>(info.st_size);
  // Tested before the file's kind, so a folder whose reported size is over the limit gets this
  // error, not "Is a directory".
  if (size_limit >= 0 && size > static_cast<std::uint64_t>(size_limit)) {
    return support::Error::format("File size ({}) exceeds maximum preview limit ({})",
                                  support::format_size(size),
                                  support::format_size(static_cast<std::uint64_t>(size_limit)));
  }
  if (S_ISDIR(info.st_mode))
    return read_error(shown, support::system_error_text(EISDIR));
  if (!S_ISREG(info.st_mode))
    return read_error(shown, "not a regular file");
  if (size == 0)
    return std::string();

  // O_NONBLOCK: should a pipe have taken the file's place since the check above, opening it must
  // not wait for a writer; the check on the opened file then refuses it.
  int raw_fd;
  do {
    raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0)
    return read_error(shown, support::system_error_text(errno));
  support::FileDescriptor fd(raw_fd);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0)
    return read_error(shown, support::system_error_text(errno));
  // Catches a swap between stat and open, even by another regular file, since the size and limit
  // checks were made on the first one.
  if (!S_ISREG(opened.st_mode) || !same_file(info, opened))
    return read_error(shown, "the file changed while it was read");
  return read_exactly(fd.get(), static_cast<std::size_t>(size), shown);
}

}  // namespace zarovadav2::preview
