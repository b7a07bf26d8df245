/*
 * Chooses the preview kind from a file name: `preview_extension` normalises the extension, and
 * `preview_kind` looks it up.
 */
#include "preview/preview_kind.hpp"

#include <array>

#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::preview {

std::string preview_extension(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name == "..")
    return {};
  // Only the last dot counts: "archive.tar.gz" yields "gz", and "notes." yields an empty
  // extension.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return {};
  std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!support::is_valid_utf8(extension))
    return {};
  return support::to_lower(extension);
}

// The comparison is exact, so the extension must arrive lower-cased and without its dot; "PNG"
// would come out as text.
PreviewKind preview_kind(std::string_view extension) {
  static constexpr std::array<std::string_view, 7> kRaster = {"jpg", "jpeg", "png", "gif",
                                                              "bmp", "ico",  "tiff"};
  for (std::string_view raster : kRaster) {
    if (extension == raster)
      return PreviewKind::RasterImage;
  }
  if (extension == "svg")
    return PreviewKind::Svg;
  if (extension == "pdf")
    return PreviewKind::Pdf;
  return PreviewKind::Text;
}

}  // namespace zarovadav2::preview
