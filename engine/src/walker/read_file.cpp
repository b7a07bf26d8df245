/*
 * Reads one small file into a string, checking type and size on the open descriptor, so the checks
 * hold for the very file that is read even if its name is replaced meanwhile.
 */
#include "walker/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace condensa::walker {

bool read_whole_file(int dir_fd, const char* name, std::string& out, FinalLink final_link) {
  out.clear();
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (final_link == FinalLink::Refuse)
    flags |= O_NOFOLLOW;
  int fd = ::openat(dir_fd, name, flags);
  if (fd < 0)
    return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) > kReadFileCap) {
    ::close(fd);
    return false;
  }
  // The size is only a hint for the allocation; the loop reads until end of file, since the file
  // may grow or shrink meanwhile.
  out.reserve(static_cast<size_t>(info.st_size));
  char buffer[16384];
  bool ok = true;
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    // A file that grows past the cap while it is read is refused, as a larger one is.
    if (out.size() + static_cast<size_t>(got) > kReadFileCap) {
      ok = false;
      break;
    }
    out.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  // A failed read leaves no partial text behind.
  if (!ok)
    out.clear();
  return ok;
}

}  // namespace condensa::walker
