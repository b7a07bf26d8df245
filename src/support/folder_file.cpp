#include "support/folder_file.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zarovadav2::support {
namespace {

bool lies_below(std::string_view real_root, std::string_view real_path) {
  if (real_root == "/")
    return real_path.size() > 1 && real_path.front() == '/';
  return real_path.size() > real_root.size() && real_path.starts_with(real_root) &&
         real_path[real_root.size()] == '/';
}

// Where the opened file really is, as the kernel resolved the open.
bool real_location(int fd, std::string& location) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buffer(4096, '\0');
  while (true) {
    ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (got < 0)
      return false;
    if (static_cast<size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<size_t>(got));
      location = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Without /proc the path is resolved again; the opened file must be the file found there.
bool resolved_location(const std::filesystem::path& path, const struct stat& opened,
                       std::string& location) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return false;
  location = resolved;
  std::free(resolved);
  struct stat found {};
  return ::stat(location.c_str(), &found) == 0 && found.st_dev == opened.st_dev &&
         found.st_ino == opened.st_ino;
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens `relative` below the folder `dir` where the kernel can hold the resolution there as it
// goes (no absolute link, no ".." above it, no /proc link): what opens lies inside the folder
// without its location being read back. -1 with errno set otherwise, on a kernel without it too.
int open_beneath(int dir, const char* relative) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(kOpenFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd;
  do {
    fd = static_cast<int>(::syscall(SYS_openat2, dir, relative, &how, sizeof how));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A regular file, or a closed descriptor.
FileDescriptor regular_only(FileDescriptor file, std::uint64_t* size) {
  struct stat info {};
  if (file.is_open() && (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)))
    file.reset();
  if (file.is_open() && size != nullptr)
    *size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

}  // namespace

FolderFileOpener::FolderFileOpener(const std::filesystem::path& root) : root_(root.native()) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(root, ec);
  real_root_ = ec ? root.string() : real.string();
  while (root_.size() > 1 && root_.back() == '/')
    root_.pop_back();
  if (!ec)
    root_dir_ = FileDescriptor(::open(real_root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor FolderFileOpener::open(const std::filesystem::path& path,
                                      std::uint64_t* size) const {
  const std::string& whole = path.native();
  if (root_dir_.is_open() && root_ != "/" && whole.size() > root_.size() + 1 &&
      whole.starts_with(root_) && whole[root_.size()] == '/') {
    const int beneath = open_beneath(root_dir_.get(), whole.c_str() + root_.size() + 1);
    if (beneath >= 0)
      return regular_only(FileDescriptor(beneath), size);
    // An absolute link, one that leaves the folder, a kernel without the call: opened by its
    // path and its location checked, as below.
  }
  int fd;
  do {
    fd = ::open(path.c_str(), kOpenFlags);
  } while (fd < 0 && errno == EINTR);
  FileDescriptor file(fd);
  if (!file.is_open())
    return file;
  struct stat info {};
  std::string location;
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !(real_location(file.get(), location) || resolved_location(path, info, location)) ||
      !lies_below(real_root_, location)) {
    file.reset();
  }
  if (file.is_open() && size != nullptr)
    *size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

}  // namespace zarovadav2::support
