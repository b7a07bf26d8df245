#pragma once

// The WebP decoder on libwebp: the first frame to RGBA.

#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// A WebP image (its first frame) through libwebp, to straight-alpha RGBA, into a buffer taken
// only after its dimensions passed the allocation limit. Error: what failed. Any thread.
support::Result<RgbaImage> decode_webp(std::string_view bytes);

}  // namespace zarovadav2::preview::image
