#pragma once

// The decoders' output: RGBA pixels with their size, and the byte limit every image preview keeps.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarovadav2::preview::image {

// Every image preview's decoded or rendered pixels are held to this many bytes: checked on the
// dimensions a file claims before anything is allocated for it.
inline constexpr std::uint64_t kImageAllocationLimit = 512ull * 1024 * 1024;

// True when width x height pixels of `bytes_per_pixel` bytes fit the allocation limit.
constexpr bool fits_allocation_limit(std::uint64_t width, std::uint64_t height,
                                     std::uint64_t bytes_per_pixel = 4) {
  if (width == 0 || height == 0)
    return true;
  return width <= kImageAllocationLimit / bytes_per_pixel / height;
}

// Pixels in rows from the top, each pixel red, green, blue, alpha, 8 bits each, straight
// (not premultiplied) alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

}  // namespace zarovadav2::preview::image
