#pragma once

// Decoded RGBA images, and the decoding of PNG, JPEG, GIF and BMP bytes or files that gives the
// window its icon and the logo.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zarovadav2::app {

// Decoded pixels: 8-bit RGBA, straight alpha, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes an image in memory, the format chosen by the extension of `name` (letter case
// ignored; PNG, JPEG, GIF, BMP), else by the content. Bytes that are not of the format the
// extension names do not decode. Sides over 16384 are refused before any pixel is allocated.
std::optional<RgbaImage> decode_image(std::string_view bytes, const std::filesystem::path& name);

// Reads and decodes the file; absent on any failure (missing, unreadable, undecodable).
std::optional<RgbaImage> load_image_file(const std::filesystem::path& path);

}  // namespace zarovadav2::app
