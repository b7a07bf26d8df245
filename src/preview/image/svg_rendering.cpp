/*
 * Renders an SVG document to straight-alpha RGBA at its own size. render_svg parses the bytes,
 * works out the size through document_size and whole_pixels, lets cairo draw directly into the
 * image's pixel buffer, and converts that buffer in place with to_straight_rgba. All library calls
 * go through the table from svg_library, including those in the deleters, so nothing here may run
 * unless that table is loaded.
 */
#include "preview/image/svg_rendering.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "preview/image/svg_library.hpp"

namespace zarovadav2::preview::image {
namespace {

constexpr double kDefaultSide = 100.0;

struct GObjectUnref {
  void operator()(gpointer object) const { svg_library().object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { svg_library().surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cairo) const { svg_library().destroy(cairo); }
};

// Takes ownership of the error: the text is copied first, then the error is freed, so the caller
// must not use it again. A null error gives "unknown error".
std::string take_message(GError* error) {
  std::string message =
      error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr)
    svg_library().error_free(error);
  // The XML parser's messages end in a line feed.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// Rounded up, saturating to the unsigned 32-bit range; negative or invalid sizes give 0.
std::uint32_t whole_pixels(double size) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(size > 0))
    return 0;
  double up = std::ceil(size);
  // Converting a double outside the target's range is undefined, so large values are caught before
  // the cast.
  if (up >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(up);
}

struct DocumentSize {
  double width = kDefaultSide;
  double height = kDefaultSide;
};

DocumentSize document_size(const SvgLibrary& svg, RsvgHandle* handle) {
  DocumentSize size;
  gdouble width = 0;
  gdouble height = 0;
  if (svg.handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    size.width = width;
    size.height = height;
    return size;
  }
  // Width or height missing or relative: the viewBox gives the size, else the default.
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_view_box = FALSE;
  RsvgLength width_length{};
  RsvgLength height_length{};
  RsvgRectangle view_box{};
  svg.handle_get_intrinsic_dimensions(handle, &has_width, &width_length, &has_height,
                                      &height_length, &has_view_box, &view_box);
  // With a width of 100% and a viewBox of 0 0 24 16, the picture becomes 24 by 16. Without a
  // viewBox both sides keep kDefaultSide.
  if (has_view_box) {
    size.width = view_box.width;
    size.height = view_box.height;
  }
  return size;
}

// Cairo's premultiplied native-endian ARGB words, in place, to straight RGBA bytes.
void to_straight_rgba(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::uint8_t* p = pixels.data() + i;
    // The whole pixel is read before anything is written, because red goes into the byte that held
    // blue.
    std::uint32_t word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                         static_cast<std::uint32_t>(p[2]) << 16 |
                         static_cast<std::uint32_t>(p[3]) << 24;
    unsigned alpha = word >> 24;
    unsigned red = (word >> 16) & 0xff;
    unsigned green = (word >> 8) & 0xff;
    unsigned blue = word & 0xff;
    // Undoes the multiplication by alpha, rounding to nearest: red 64 at alpha 128 gives (64 * 255
    // + 64) / 128 = 128. Alpha 0 would divide by zero, and at 255 the values are already straight.
    if (alpha != 0 && alpha != 255) {
      red = std::min(255u, (red * 255 + alpha / 2) / alpha);
      green = std::min(255u, (green * 255 + alpha / 2) / alpha);
      blue = std::min(255u, (blue * 255 + alpha / 2) / alpha);
    }
    p[0] = static_cast<std::uint8_t>(red);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(blue);
    p[3] = static_cast<std::uint8_t>(alpha);
  }
}

}  // namespace

support::Result<RgbaImage> render_svg(std::string_view bytes, std::string_view shown) {
  const SvgLibrary& svg = svg_library();
  if (!svg.loaded)
    return support::Error::format("SVG renderer not available: {}", svg.failure);
  // The stream refers to the caller's bytes without copying them, and the null destroy function
  // leaves their ownership with the caller.
  std::unique_ptr<GInputStream, GObjectUnref> stream(svg.memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  GError* error = nullptr;
  // No base file: librsvg then resolves no reference to a file or a web address, and the
  // default flags keep its limits on nesting and element counts.
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(svg.handle_new_from_stream_sync(
      stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
  if (!handle)
    return support::Error::format("Failed to parse SVG '{}': {}", shown, take_message(error));
  // Must come before document_size, since physical units depend on it: a width of 1in becomes 96
  // pixels.
  svg.handle_set_dpi(handle.get(), 96.0);

  DocumentSize size = document_size(svg, handle.get());
  std::uint32_t width = whole_pixels(size.width);
  std::uint32_t height = whole_pixels(size.height);
  if (width == 0 || height == 0)
    return support::Error("SVG has zero width or height");
  // Checked before the pixels are allocated and before the sides are cast to int for cairo.
  if (width > kSvgSideLimit || height > kSvgSideLimit || !fits_allocation_limit(width, height))
    return support::Error::format("Failed to create pixel map for SVG ({}x{})", width, height);

  RgbaImage image;
  image.width = width;
  image.height = height;
  // Zero is fully transparent, so whatever the document does not paint stays transparent.
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // The surface draws into image.pixels and does not own it, so the vector must not be resized or
  // moved from while the surface exists.
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(svg.image_surface_create_for_data(
      image.pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width) * 4));
  // Cairo reports a failed creation through the surface's status, not through a null pointer.
  if (svg.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return support::Error::format("Failed to create pixel map for SVG ({}x{})", width, height);
  {
    // The inner scope destroys the drawing context before the surface is flushed and released.
    std::unique_ptr<cairo_t, CairoDestroy> cairo(svg.create(surface.get()));
    // Uses the unrounded size, so a document 100.2 wide keeps its scale within an image 101 pixels
    // wide.
    RsvgRectangle viewport{0, 0, size.width, size.height};
    // A render error (an element it cannot draw) leaves the rest of the picture as drawn.
    if (!svg.handle_render_document(handle.get(), cairo.get(), &viewport, &error))
      svg.clear_error(&error);
  }
  // Flushing completes any pending drawing into the buffer. The surface is then released before
  // the conversion, which leaves the pixels in a layout cairo would misread.
  svg.surface_flush(surface.get());
  surface.reset();
  to_straight_rgba(image.pixels);
  return image;
}

}  // namespace zarovadav2::preview::image
