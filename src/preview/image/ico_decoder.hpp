#pragma once

// Our own ICO and CUR reader: the largest entry to RGBA.

#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// True when the bytes start like an icon or cursor file (reserved 0, type 1 or 2, entries > 0).
bool looks_like_ico(std::string_view bytes);

// The largest image of an icon or cursor file (then the deepest colour), to straight-alpha RGBA:
// a PNG entry through the PNG decoder, a BMP entry (1, 4, 8, 24 or 32 bits a pixel, with its
// AND mask) by hand. Every offset and size is checked against the file before it is read, and
// the dimensions against the allocation limit before pixels are allocated. Error: what is wrong
// with the file. Any thread.
support::Result<RgbaImage> decode_ico(std::string_view bytes);

}  // namespace zarovadav2::preview::image
