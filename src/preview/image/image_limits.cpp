/*
 * Decides whether pixels of the given dimensions may be allocated, and words the refusal.
 */
#include "preview/image/image_limits.hpp"

namespace zarovadav2::preview::image {

support::Result<void> check_image_dimensions(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bytes_per_pixel) {
  // Zero has to be refused before the limit test, since fits_allocation_limit answers true for it.
  if (width == 0 || height == 0)
    return support::Error("image has zero width or height");
  if (!fits_allocation_limit(width, height, bytes_per_pixel))
    return support::Error::format("image of {}x{} pixels exceeds the memory limit of 512 MiB",
                                  width, height);
  return {};
}

}  // namespace zarovadav2::preview::image
