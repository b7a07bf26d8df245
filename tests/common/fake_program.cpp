/*
 * Puts executable scripts into a temp folder and builds the PATH value that finds them first;
 * setting that value in the environment is left to the caller.
 */
#include "common/fake_program.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

std::filesystem::path write_program(const TempDir& dir, std::string_view relative,
                                    std::string_view script, mode_t mode) {
  std::filesystem::path path = dir.write(relative, script);
  // The stream that wrote the file gives it no execute bit, and chmod, unlike a mode given at
  // creation, is not cut by the umask.
  if (::chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("chmod failed for " + path.string());
  return path;
}

std::string path_with_first(const std::filesystem::path& folder) {
  const char* old = std::getenv("PATH");
  return folder.string() + ":" + (old ? old : "/usr/bin:/bin");
}

}  // namespace testing_support
