#pragma once

#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// PNG, JPEG, GIF (its first frame) and BMP through stb_image, to RGBA. The claimed dimensions are
// checked against the allocation limit before any pixel memory is taken, and every allocation the
// decoder makes is held to the limit as well. Error: the decoder's reason. Any thread.
support::Result<RgbaImage> decode_with_stb(std::string_view bytes);

}  // namespace zarovadav2::preview::image
