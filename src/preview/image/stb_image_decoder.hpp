#pragma once

// The stb_image decoder: PNG, JPEG, GIF and BMP to RGBA.

#include <cstdint>
#include <optional>
#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// PNG, JPEG, GIF (its first frame) and BMP through stb_image, to RGBA. The claimed dimensions are
// checked against the allocation limit before any pixel memory is taken, and every allocation the
// decoder makes is held to the limit as well. Error: the decoder's reason. Any thread.
support::Result<RgbaImage> decode_with_stb(std::string_view bytes);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The width and height stb_image reads from the header of a PNG, JPEG, GIF or BMP image, without
// decoding it (for a caller with a limit of its own to check first); none when it cannot read
// them. Any thread.
std::optional<ImageSize> stb_image_size(std::string_view bytes);

}  // namespace zarovadav2::preview::image
