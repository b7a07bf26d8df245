#pragma once

// Reading a file whole for a preview, within a size limit, with the preview's error texts.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::preview {

// The whole file's bytes for a preview. `size_limit` is a byte count; negative means no limit.
// In this order:
// - the metadata cannot be read: "Failed to get metadata for '{}': {}" (path, system error);
// - the file is larger than a limit of 0 or more (a size equal to the limit passes):
//   "File size ({}) exceeds maximum preview limit ({})" (both as decimal size texts), unopened;
// - not a regular file (a pipe, a device, a socket): "Failed to read file '{}': not a regular
//   file", never opened, so a FIFO cannot block the reading thread; a folder gives "Failed to
//   read file '{}': Is a directory";
// - size 0: empty bytes, the file unopened;
// - the file cannot be opened or read, or it changed while it was read (it was replaced by
//   another kind of file, or it shrank below the size its metadata gave):
//   "Failed to read file '{}': {}" (path, the system error or what changed).
// A file that grows while it is read gives the bytes its metadata promised. Any thread.
support::Result<std::string> read_file_for_preview(const std::filesystem::path& path,
                                                   std::int64_t size_limit);

}  // namespace zarovadav2::preview
