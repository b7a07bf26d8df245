#pragma once

// The image and SVG road of a preview job: the file read, decoded or rendered, and its result.

#include <cstdint>
#include <filesystem>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview {

// The raster road of a preview job: the file read within `size_limit` (negative: none), then
// decoded by its content, whatever its name says. Logs "Generating image texture for: {}" at
// debug level. Errors: the messages of `read_file_for_preview` unchanged; "Image file is empty or
// could not be read"; "Failed to decode image '{}': {}" (path as displayed, the decoder's
// reason). Any thread.
support::Result<image::RgbaImage> load_raster_preview(const std::filesystem::path& path,
                                                      std::int64_t size_limit);

// The SVG road: the file read within `size_limit`, then rendered by `render_svg`. Logs
// "Generating SVG texture for: {}" at debug level. Errors: the messages of
// `read_file_for_preview` unchanged; "SVG file is empty or could not be read"; those of
// `render_svg`. Any thread.
support::Result<image::RgbaImage> render_svg_preview(const std::filesystem::path& path,
                                                     std::int64_t size_limit);

}  // namespace zarovadav2::preview
