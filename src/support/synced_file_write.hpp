#pragma once

// Writing the whole of a new file that is synced right after, so that the sync finds little left
// to do. Used by the atomic writes of support/atomic_file.hpp.

#include <string_view>

namespace zarovadav2::support {

// Writes all of `bytes` to `fd`, a new, empty regular file open for writing at offset 0, leaving
// the file offset where it was. A text of 64 MiB or more goes straight from memory to the disk
// (O_DIRECT, through two helper threads named "file_write", each with an 8 MiB buffer of its own)
// where the file system takes that, and otherwise through the page cache in steps whose
// write-back starts at once. Returns false with errno set when a write fails; the file's contents
// are then unspecified. Safe to call from several threads on different files.
bool write_new_file_for_sync(int fd, std::string_view bytes);

}  // namespace zarovadav2::support
