#pragma once

#include <cstddef>
#include <string>

namespace condensa::walker {

// The largest ignore or git config file the walk reads (64 MiB); a larger one counts as absent.
inline constexpr size_t kReadFileCap = size_t{64} << 20;

enum class FinalLink { Follow, Refuse };

// Reads the whole file `name` (relative to the open folder `dir_fd`, or AT_FDCWD): only a regular
// file, opened without blocking so that a FIFO or a device in its place never hangs the walk, and
// at most `kReadFileCap` bytes. With `FinalLink::Refuse` a symbolic link as the last component is
// not followed. False when the file can't be opened or read or is refused; the walk then treats
// it as absent.
bool read_whole_file(int dir_fd, const char* name, std::string& out,
                     FinalLink final_link = FinalLink::Follow);

}  // namespace condensa::walker
