#include "preview/text_reading.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "scan/condensa_scan.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::preview {
namespace {

const log::Logger& logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::preview");
  return *instance;
}

}  // namespace

Result<std::string> read_preview_text(const std::filesystem::path& path, std::int64_t size_limit) {
  std::string shown = support::path_to_text_lossy(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return Error::format("Failed to get metadata for '{}': {}", shown, system_error_text(errno));
  auto size = static_cast<std::uint64_t>(info.st_size);
  if (size_limit >= 0 && size > static_cast<std::uint64_t>(size_limit)) {
    return Error::format("File size ({}) exceeds maximum preview limit ({})", fs::format_size(size),
                         fs::format_size(static_cast<std::uint64_t>(size_limit)));
  }
  // A pipe or device would block the reading thread for good.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return Error::format("Failed to read file '{}': not a regular file", shown);
  if (S_ISREG(info.st_mode) && size == 0)
    return std::string();
  Result<std::string> bytes = support::read_file_bytes(path);
  if (!bytes)
    return Error::format("Failed to read file '{}': {}", shown, bytes.error().root_cause());
  std::size_t valid = support::valid_utf8_prefix_length(*bytes);
  if (valid == bytes->size())
    return std::move(bytes).value();
  logger().warn(
      "UTF-8 decoding failed for '{}', trying lossy decoding. Error: invalid utf-8 sequence "
      "from index {}",
      shown, valid);
  return support::to_utf8_lossy(*bytes);
}

}  // namespace zarovadav2::preview
