#pragma once

// The TIFF decoder on libtiff: the first page to RGBA.

#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// The first page of a TIFF file through libtiff, read from memory, to straight-alpha RGBA. The
// dimensions are checked before the pixels are allocated, libtiff's own allocations are held to
// the allocation limit, and libtiff's messages stay with this call (no process-wide handler), so
// concurrent decodes do not mix them. Errors: libtiff's first error message; "TIFF decoder not
// available: {}" (the library and the system's message) when libtiff cannot be opened (it is
// opened on the first call). Any thread.
support::Result<RgbaImage> decode_tiff(std::string_view bytes);

}  // namespace zarovadav2::preview::image
