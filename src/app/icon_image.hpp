#pragma once

// The decoding of PNG, JPEG, GIF and BMP bytes or files that gives the window its icon and the
// logo, through the preview's stb decoder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "preview/image/rgba_image.hpp"

namespace zarovadav2::app {

// Decodes an image in memory, the format chosen by the extension of `name` (letter case ignored;
// PNG, JPEG, GIF, BMP), else by the content (one of those four). Bytes that are not of the format
// the extension names do not decode. Sides over 16384 are refused before any pixel is allocated,
// and so is an image over the preview's allocation limit.
std::optional<preview::image::RgbaImage> decode_image(std::string_view bytes,
                                                      const std::filesystem::path& name);

// Reads and decodes the file; absent on any failure (missing, unreadable, undecodable).
std::optional<preview::image::RgbaImage> load_image_file(const std::filesystem::path& path);

}  // namespace zarovadav2::app
