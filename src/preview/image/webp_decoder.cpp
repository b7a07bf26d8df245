/*
 * Reads the dimensions from the WebP header, checks them against the limits, and lets libwebp
 * decode straight into the result's own buffer.
 */
#include "preview/image/webp_decoder.hpp"

#include <webp/decode.h>

#include "preview/image/image_limits.hpp"

namespace zarovadav2::preview::image {

support::Result<RgbaImage> decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0;
  int height = 0;
  // This parses only the header, so damaged pixel data can still make the decode below fail.
  if (!WebPGetInfo(data, bytes.size(), &width, &height))
    return support::Error("not a valid WebP image");
  support::Result<void> fits =
      check_image_dimensions(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  if (!fits)
    return std::move(fits).error();
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Rows are packed without padding: 3 pixels take 12 bytes.
  int stride = width * 4;
  if (WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), stride) ==
      nullptr)
    return support::Error("the WebP image data could not be decoded");
  return image;
}

}  // namespace zarovadav2::preview::image
