#pragma once

#include <string>

namespace condensa::walker {

// Reads the whole file `name` (relative to the open folder `dir_fd`, or AT_FDCWD). False when it
// can't be opened or read; the walk then treats the file as absent.
bool read_whole_file(int dir_fd, const char* name, std::string& out);

}  // namespace condensa::walker
