#pragma once

// Decoding by content: the format the leading bytes show, and the decoder it goes to.

#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

enum class ImageFormat { Png, Jpeg, Gif, Bmp, Tiff, WebP, Ico, Unknown };

// The format the leading bytes show; the file's name plays no part.
ImageFormat sniff_image_format(std::string_view bytes);

// Decodes an image of any format above from memory to straight-alpha RGBA within the allocation
// limit. Error: the decoder's reason, or "unrecognised image format" (the message the preview
// shows wraps it as "Failed to decode image '{}': {}"). Any thread.
support::Result<RgbaImage> decode_image(std::string_view bytes);

}  // namespace zarovadav2::preview::image
