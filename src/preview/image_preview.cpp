/*
 * Loads an image file and turns it into pixels, by decoding or by SVG rendering. Both entry points
 * log the displayed path, read the bytes through `read_image_bytes`, and stop at a read error
 * before any decoding starts.
 */
#include "preview/image_preview.hpp"

#include <string>

#include "preview/file_reading.hpp"
#include "preview/image/image_decoding.hpp"
#include "preview/image/svg_rendering.hpp"
#include "preview/preview_log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::preview {
namespace {

// The bytes of an image file: the reader's messages unchanged, `empty_message` for no bytes.
support::Result<std::string> read_image_bytes(const std::filesystem::path& path,
                                              std::int64_t size_limit, const char* empty_message) {
  support::Result<std::string> bytes = read_file_for_preview(path, size_limit);
  // A failed read passes through with its own message; only a successful read of zero bytes gets
  // `empty_message`.
  if (bytes && bytes->empty())
    return support::Error(empty_message);
  return bytes;
}

}  // namespace

support::Result<image::RgbaImage> load_raster_preview(const std::filesystem::path& path,
                                                      std::int64_t size_limit) {
  // The lossy text is for messages only; the file is opened by `path` itself, since a name that is
  // not valid text would not survive the conversion.
  std::string shown = support::path_to_text_lossy(path);
  kPreviewLog.debug("Generating image texture for: {}", shown);
  support::Result<std::string> bytes =
      read_image_bytes(path, size_limit, "Image file is empty or could not be read");
  if (!bytes)
    return std::move(bytes).error();
  support::Result<image::RgbaImage> decoded = image::decode_image(*bytes);
  // The decoder receives only bytes, so the path is added to its message here. `render_svg` takes
  // `shown` instead and its errors are returned unwrapped.
  if (!decoded)
    return support::Error::format("Failed to decode image '{}': {}", shown,
                                  decoded.error().message());
  return decoded;
}

support::Result<image::RgbaImage> render_svg_preview(const std::filesystem::path& path,
                                                     std::int64_t size_limit) {
  std::string shown = support::path_to_text_lossy(path);
  kPreviewLog.debug("Generating SVG texture for: {}", shown);
  support::Result<std::string> bytes =
      read_image_bytes(path, size_limit, "SVG file is empty or could not be read");
  if (!bytes)
    return std::move(bytes).error();
  return image::render_svg(*bytes, shown);
}

}  // namespace zarovadav2::preview
