#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/temp_dir.hpp"

namespace testing_support {

// Writes `script` to `relative` under `dir` (parent folders made), sets `mode` and returns the
// full path: a fake program for a test to find on PATH.
std::filesystem::path write_program(const TempDir& dir, std::string_view relative,
                                    std::string_view script, mode_t mode = 0755);

// A PATH value with `folder` first and the current PATH after it ("/usr/bin:/bin" when PATH is
// unset), so the fakes in `folder` stand in for programs of the same name.
std::string path_with_first(const std::filesystem::path& folder);

}  // namespace testing_support
