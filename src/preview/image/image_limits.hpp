#pragma once

// The size checks every decoder makes before it allocates pixels.

#include <cstdint>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// Refuses dimensions a decoder must not allocate for: zero, or width x height x
// `bytes_per_pixel` over the allocation limit. Errors: "image has zero width or height",
// "image of {}x{} pixels exceeds the memory limit of 512 MiB".
support::Result<void> check_image_dimensions(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bytes_per_pixel = 4);

}  // namespace zarovadav2::preview::image
