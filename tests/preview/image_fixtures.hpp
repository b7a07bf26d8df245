#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/image/rgba_image.hpp"

namespace preview_testing {

using zarovadav2::preview::image::RgbaImage;

// A small picture with an opaque red, green and blue pixel and a half-transparent white one
// (width x height, the four colours repeating in reading order).
RgbaImage sample_image(std::uint32_t width = 2, std::uint32_t height = 2);

std::string png_bytes(const RgbaImage& image);
std::string bmp_bytes(const RgbaImage& image);  // 24-bit: alpha dropped
std::string jpeg_bytes(const RgbaImage& image);
std::string webp_bytes(const RgbaImage& image);  // lossless
std::string tiff_bytes(const RgbaImage& image, const std::filesystem::path& scratch);
// 2 x 2, a four-colour table: red, green, blue, white.
std::string gif_bytes();

// A PNG whose header claims the given size, with a few bytes of data.
std::string png_claiming(std::uint32_t width, std::uint32_t height);

struct IcoImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bit_count = 32;
  std::string data;  // a PNG or a bitmap without its file header
};
std::string ico_bytes(const std::vector<IcoImage>& images);
// A 32-bit bitmap for an icon (bottom-up rows, then an all-opaque AND mask).
std::string ico_bitmap_32(const RgbaImage& image);
// An 8-bit bitmap with the palette of the image's distinct colours; `masked` pixels transparent.
std::string ico_bitmap_8(const RgbaImage& image, const std::vector<bool>& masked);

}  // namespace preview_testing
