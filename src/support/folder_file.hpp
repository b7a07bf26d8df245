#pragma once

// Opening a folder's files for reading so that only regular files inside the folder are read.
// Any thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/file_descriptor.hpp"

namespace zarovadav2::support {

// Opens the files of one folder for reading so that what is read is a regular file that really
// lies inside the folder, whatever was swapped in since the folder was walked: the open never
// blocks (a FIFO or a device put in a file's place is refused, not waited on), and the opened
// file must lie below the folder's real path: a path inside the folder is resolved below the
// folder's own descriptor, held there by the kernel as it resolves (openat2), and any other path,
// or one the kernel refuses to hold there (an absolute link, say), is opened as given and its
// location, read back through its descriptor, checked. Links that resolve inside the folder are
// read as before. Safe to use from many threads.
class FolderFileOpener {
 public:
  // `root` is resolved once here; a root that cannot be resolved is compared as given.
  explicit FolderFileOpener(const std::filesystem::path& root);

  // The open descriptor, or a closed one when the path cannot be opened, is not a regular file
  // or lies outside the folder. `size`, when given, gets an opened file's size as the check saw
  // it, which spares the reader a second look.
  FileDescriptor open(const std::filesystem::path& path, std::uint64_t* size = nullptr) const;

 private:
  std::string root_;  // as given, without a trailing slash
  std::string real_root_;
  // The folder's real path opened, for opening its files relative to it; closed where it could
  // not be resolved.
  FileDescriptor root_dir_;
};

}  // namespace zarovadav2::support
