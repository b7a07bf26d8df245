/*
 * Presents a byte view to libtiff as a read-only file and turns the first page into straight-alpha
 * RGBA. The callbacks share one `MemoryFile`, which holds the read position and the earliest error
 * message. `decode_tiff` opens the image through the function table of `tiff_library`, checks its
 * size, reads the raster and then divides the alpha back out. A failing libtiff call ends in
 * `tiff_error`, which prefers the captured message to the fallback text.
 */
#include "preview/image/tiff_decoder.hpp"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "preview/image/image_limits.hpp"
#include "preview/image/tiff_library.hpp"

namespace zarovadav2::preview::image {
namespace {

// Serves as both the client handle and the error handler's user data. It borrows the bytes, so the
// caller's buffer has to outlive the decode.
struct MemoryFile {
  std::string_view bytes;
  toff_t offset = 0;
  std::string first_error;
};

tmsize_t read_memory(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // Testing the offset first keeps the subtraction below from wrapping. A read near the end is
  // short: at offset 90 of 100 bytes, a request for 32 copies 10.
  if (size <= 0 || file->offset >= file->bytes.size())
    return 0;
  auto available = static_cast<toff_t>(file->bytes.size()) - file->offset;
  auto count = std::min<toff_t>(available, static_cast<toff_t>(size));
  std::memcpy(buffer, file->bytes.data() + file->offset, count);
  file->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR)
    base = file->offset;
  else if (whence == SEEK_END)
    base = file->bytes.size();
  // libtiff passes negative offsets as wrapped unsigned values; the sum wraps back.
  toff_t target = base + offset;
  // From offset 100, a step of -20 wraps round to 80. A target before the start becomes a huge
  // value and fails here like one past the end, leaving the offset untouched. Landing exactly on
  // the end is allowed, and the next read returns 0.
  if (target > file->bytes.size())
    return static_cast<toff_t>(-1);
  file->offset = target;
  return target;
}

int close_nothing(thandle_t) {
  return 0;
}

toff_t memory_size(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->bytes.size();
}

int map_nothing(thandle_t, void**, toff_t*) {
  return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

// Later messages are dropped, so the caller sees the earliest one. Returning nonzero tells libtiff
// that the message is handled, which keeps it from the process-wide handler.
int keep_first_error(TIFF*, void* user_data, const char* module, const char* format,
                     va_list arguments) {
  auto* file = static_cast<MemoryFile*>(user_data);
  if (file->first_error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    file->first_error = module != nullptr && *module != '\0' ? std::string(module) + ": " + text
                                                             : std::string(text);
  }
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { tiff_library().close(tiff); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { tiff_library().open_options_free(options); }
};

support::Error tiff_error(const MemoryFile& file, const char* fallback) {
  return support::Error(file.first_error.empty() ? std::string(fallback) : file.first_error);
}

// libtiff hands out alpha premultiplied, associated or not in the file.
void unpremultiply(RgbaImage& image) {
  std::uint8_t* p = image.pixels.data();
  std::uint8_t* end = p + image.pixels.size();
  for (; p != end; p += 4) {
    unsigned alpha = p[3];
    // Opaque pixels need no change, and an alpha of 0 would divide by zero.
    if (alpha == 255 || alpha == 0)
      continue;
    // Half of alpha is added to round to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
    // = 128. The cap handles a colour greater than its alpha, such as 200 at alpha 100, which
    // would overflow a byte.
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
  }
}

}  // namespace

support::Result<RgbaImage> decode_tiff(std::string_view bytes) {
  const TiffLibrary& libtiff = tiff_library();
  // The function pointers are null unless `loaded` is set, so this test precedes every call
  // through them.
  if (!libtiff.loaded)
    return support::Error("TIFF decoder not available: " + libtiff.failure);
  MemoryFile file;
  file.bytes = bytes;
  // Declaration order matters: `tiff` is destroyed first, then `options`, then `file`, so the
  // callbacks still have a live handle while libtiff closes.
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(libtiff.open_options_alloc());
  if (!options)
    return support::Error("out of memory");
  libtiff.open_options_set_max_single_mem_alloc(options.get(),
                                                static_cast<tmsize_t>(kImageAllocationLimit));
  libtiff.open_options_set_error_handler(options.get(), keep_first_error, &file);
  libtiff.open_options_set_warning_handler(options.get(), ignore_warning, &file);
  // "m": no memory mapping; the bytes are already in memory.
  std::unique_ptr<TIFF, TiffCloser> tiff(
      libtiff.client_open("image", "rm", &file, read_memory, write_nothing, seek_memory,
                          close_nothing, memory_size, map_nothing, unmap_nothing, options.get()));
  if (!tiff)
    return tiff_error(file, "not a readable TIFF file");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!libtiff.get_field(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !libtiff.get_field(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    return tiff_error(file, "the image has no width or height");
  support::Result<void> fits = check_image_dimensions(width, height);
  if (!fits)
    return std::move(fits).error();
  // libtiff writes its reason into this buffer and expects room for 1024 characters.
  char why[1024] = "";
  if (!libtiff.rgba_image_ok(tiff.get(), why))
    return support::Error(why);

  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // Each 32-bit raster entry holds red in its lowest byte, so on a little-endian machine the
  // entries are RGBA bytes in memory order.
  static_assert(std::endian::native == std::endian::little);
  auto* raster = reinterpret_cast<std::uint32_t*>(image.pixels.data());
  // The final 1 makes libtiff stop at the first read error. A recorded message also counts as
  // failure even when the call reports success, so partly decoded pixels are not returned.
  if (!libtiff.read_rgba_image_oriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT,
                                        1) ||
      !file.first_error.empty())
    return tiff_error(file, "the image data could not be read");
  unpremultiply(image);
  return image;
}

}  // namespace zarovadav2::preview::image
