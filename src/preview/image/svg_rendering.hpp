#pragma once

// The SVG renderer on librsvg and cairo: a document to RGBA pixels within the side limit.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::preview::image {

// Beyond this many pixels on a side the renderer cannot make its pixel map.
inline constexpr std::uint32_t kSvgSideLimit = 32767;

// The SVG document in `bytes` rendered through librsvg at its own size, one document unit a
// pixel (96 dpi), to straight-alpha RGBA. The size is the document's width and height, else its
// viewBox's, else 100 x 100, each rounded up. The document is loaded from memory without a base
// location and with librsvg's safety limits on, so nothing outside it is ever read or fetched:
// no file, no web address (references to them draw nothing); data: URLs inside the document
// still work. `shown` is the path as displayed. Errors:
// - "Failed to parse SVG '{}': {}" (shown, librsvg's message): malformed XML, nesting deeper than
//   the parser allows, too many elements;
// - "SVG has zero width or height";
// - "Failed to create pixel map for SVG ({}x{})": a side over 32767, or more pixels than the
//   allocation limit holds;
// - "SVG renderer not available: {}" (the library and the system's message): librsvg, cairo or
//   GLib could not be opened (they are opened on the first call). Any thread.
support::Result<RgbaImage> render_svg(std::string_view bytes, std::string_view shown);

}  // namespace zarovadav2::preview::image
