#pragma once

// Which kind of preview a file gets (text, raster image, SVG or PDF), by its extension alone.

#include <filesystem>
#include <string>
#include <string_view>

namespace zarovadav2::preview {

// The extension a preview goes by: the file name's part after its last dot, when the name has a
// dot that is not its first character (".gitignore", "Makefile" and ".." have none), fully
// lower-cased. A name that is not valid UTF-8 has none. Empty when there is none.
std::string preview_extension(const std::filesystem::path& path);

enum class PreviewKind { RasterImage, Svg, Pdf, Text };

// jpg, jpeg, png, gif, bmp, ico, tiff: raster image; svg: SVG; pdf: PDF; anything else, none
// included (tif and webp too), text. Only the name decides; the file is not looked at.
PreviewKind preview_kind(std::string_view extension);

inline constexpr std::string_view kPdfUnsupportedMessage = "PDF preview not yet implemented";

}  // namespace zarovadav2::preview
