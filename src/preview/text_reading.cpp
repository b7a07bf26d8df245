/*
 * Reads a file as text for display and repairs bad encoding rather than refusing it. Read errors
 * are passed on as they are.
 */
#include "preview/text_reading.hpp"

#include "preview/file_reading.hpp"
#include "preview/preview_log.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::preview {

support::Result<std::string> read_preview_text(const std::filesystem::path& path,
                                               std::int64_t size_limit) {
  support::Result<std::string> bytes = read_file_for_preview(path, size_limit);
  if (!bytes)
    return bytes;
  // The prefix length equals the size exactly when all the bytes are valid, and then they are
  // returned unchanged. For the bytes 'a', 'b', 0xFF, 'c' it is 2 out of 4, and 2 is the index
  // logged.
  std::size_t valid = support::valid_utf8_prefix_length(*bytes);
  if (valid == bytes->size())
    return bytes;
  kPreviewLog.warn(
      "UTF-8 decoding failed for '{}', trying lossy decoding. Error: invalid utf-8 sequence "
      "from index {}",
      support::path_to_text_lossy(path), valid);
  // The result can be longer than the size limit, which is applied to the bytes read: one bad byte
  // becomes the three bytes of U+FFFD.
  return support::to_utf8_lossy(*bytes);
}

}  // namespace zarovadav2::preview
