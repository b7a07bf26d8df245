/*
 * Resolves a bare program name to a full path by walking the entries of a search path in order and
 * returning the first match. find_in_path supplies the PATH variable, or the system default when
 * it is unset, to find_in_search_path.
 */
#include "platform/executable_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zarovadav2::platform {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  // Folders usually carry execute permission too, so the regular-file test is what rules them out.
  // stat follows symbolic links, so a link to a program counts.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  return access(path.c_str(), X_OK) == 0;
}

// What the C library would search when PATH is unset.
std::string default_search_path() {
  size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0)
    return "/usr/bin:/bin";
  std::string value(size, '\0');
  confstr(_CS_PATH, value.data(), size);
  // confstr counts the terminating NUL: for /bin:/usr/bin it reports 14, and the string is cut
  // back to 13 characters.
  value.resize(size - 1);
  return value;
}

}  // namespace

std::optional<std::filesystem::path> find_in_search_path(std::string_view name,
                                                         std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos)
    return std::nullopt;
  size_t start = 0;
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string_view::npos)
      end = search_path.size();
    std::string_view entry = search_path.substr(start, end - start);
    // After the last entry this is one past the size, which ends the loop.
    start = end + 1;
    if (entry.empty() || entry.front() != '/')
      continue;
    std::string candidate(entry);
    if (candidate.back() != '/')
      candidate += '/';
    candidate += name;
    if (is_executable_file(candidate))
      return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* value = std::getenv("PATH");
  // Only an unset PATH gets the default; one set to an empty string finds nothing.
  if (value == nullptr)
    return find_in_search_path(name, default_search_path());
  return find_in_search_path(name, value);
}

}  // namespace zarovadav2::platform
