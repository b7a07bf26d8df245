#include "preview/image/stb_image_decoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "preview/image/image_limits.hpp"

namespace {

// Each allocation stb_image makes is held to the image allocation limit: a file may claim any
// size, and the checks on the header cannot see every buffer a decoder needs.
void* limited_malloc(std::size_t size) {
  if (size > zarovadav2::preview::image::kImageAllocationLimit)
    return nullptr;
  return std::malloc(size);
}

void* limited_realloc(void* pointer, std::size_t size) {
  if (size > zarovadav2::preview::image::kImageAllocationLimit)
    return nullptr;
  return std::realloc(pointer, size);
}

}  // namespace

#define STBI_MALLOC(size) limited_malloc(size)
#define STBI_REALLOC(pointer, size) limited_realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace zarovadav2::preview::image {

namespace {

std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// What a header claims, and the bytes a pixel costs the decoder at its peak.
struct ClaimedSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes_per_pixel = 4;
};

// The size in the first start-of-frame segment of a JPEG file, found by walking its segments.
std::optional<ClaimedSize> jpeg_frame_size(std::string_view bytes) {
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<std::uint8_t>(bytes[at]) == 0xff) {
    auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    std::size_t length =
        static_cast<std::uint8_t>(bytes[at + 2]) << 8 | static_cast<std::uint8_t>(bytes[at + 3]);
    bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame && at + 9 <= bytes.size()) {
      std::uint64_t height =
          static_cast<std::uint8_t>(bytes[at + 5]) << 8 | static_cast<std::uint8_t>(bytes[at + 6]);
      std::uint64_t width =
          static_cast<std::uint8_t>(bytes[at + 7]) << 8 | static_cast<std::uint8_t>(bytes[at + 8]);
      return ClaimedSize{width, height};
    }
    if (marker == 0xda || length < 2)  // scan data before any frame: give up
      return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::uint64_t magnitude(std::uint32_t value) {
  auto signed_value = static_cast<std::int32_t>(value);
  return static_cast<std::uint64_t>(signed_value < 0 ? -static_cast<std::int64_t>(signed_value)
                                                     : signed_value);
}

// The size a PNG, GIF, BMP or JPEG header claims, read before the decoder sees the file: the
// decoder refuses very large claims with a reason that does not say so ("unknown image type").
std::optional<ClaimedSize> claimed_size(std::string_view bytes) {
  if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n" &&
      bytes.substr(12, 4) == "IHDR")
    return ClaimedSize{big_endian_32(bytes, 16), big_endian_32(bytes, 20)};
  // The GIF decoder keeps a picture, its background and a history byte for every pixel.
  if (bytes.size() >= 10 && bytes.substr(0, 3) == "GIF")
    return ClaimedSize{little_endian(bytes, 6, 2), little_endian(bytes, 8, 2), 9};
  if (bytes.size() >= 26 && bytes.substr(0, 2) == "BM" && little_endian(bytes, 14, 4) >= 40)
    return ClaimedSize{magnitude(little_endian(bytes, 18, 4)),
                       magnitude(little_endian(bytes, 22, 4))};
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff")
    return jpeg_frame_size(bytes);
  return std::nullopt;
}

// An uncompressed BMP must hold every row it claims: the decoder would otherwise make up the
// missing pixels one by one, so a file of a hundred bytes could cost seconds and hundreds of MiB.
support::Result<void> check_bmp_data(std::string_view bytes, const ClaimedSize& size) {
  if (bytes.size() < 34 || bytes.substr(0, 2) != "BM")
    return {};
  std::uint32_t compression = little_endian(bytes, 30, 4);
  bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed)
    return {};
  std::uint64_t bits = little_endian(bytes, 28, 2);
  std::uint64_t data_at = little_endian(bytes, 10, 4);
  std::uint64_t row = (size.width * bits + 31) / 32 * 4;
  if (data_at > bytes.size() || row * size.height > bytes.size() - data_at)
    return support::Error("bitmap data is shorter than its header claims");
  return {};
}

// stb_image 2.27 trusts the code counts of a JPEG Huffman table: more than 256 codes overrun its
// tables and the memory after them. Every DHT segment, before and between scans, is checked.
support::Result<void> check_jpeg_tables(std::string_view bytes) {
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    // Entropy-coded data after a scan header: skipped a byte at a time up to the next marker.
    if (byte(at) != 0xff || byte(at + 1) == 0xff) {
      ++at;
      continue;
    }
    std::uint8_t marker = byte(at + 1);
    bool standalone = marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
    if (standalone) {
      at += 2;
      continue;
    }
    if (marker == 0xd9)
      break;
    std::size_t length = static_cast<std::size_t>(byte(at + 2)) << 8 | byte(at + 3);
    if (length < 2)
      break;
    std::size_t end = std::min(bytes.size(), at + 2 + length);
    for (std::size_t table = at + 4; marker == 0xc4 && table + 17 <= end;) {
      std::size_t codes = 0;
      for (std::size_t i = 1; i <= 16; ++i)
        codes += byte(table + i);
      if (codes > 256)
        return support::Error("bad Huffman table");
      table += 17 + codes;
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace

support::Result<RgbaImage> decode_with_stb(std::string_view bytes) {
  if (std::optional<ClaimedSize> claimed = claimed_size(bytes)) {
    support::Result<void> fits =
        check_image_dimensions(claimed->width, claimed->height, claimed->bytes_per_pixel);
    if (fits)
      fits = check_bmp_data(bytes, *claimed);
    if (!fits)
      return std::move(fits).error();
  }
  if (bytes.substr(0, 2) == "\xff\xd8") {
    support::Result<void> tables = check_jpeg_tables(bytes);
    if (!tables)
      return std::move(tables).error();
  }
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return support::Error("the file is too large for the image decoder");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels))
    return support::Error(stbi_failure_reason());
  // A 16-bit image is decoded at full depth before it is narrowed to 8 bits a channel.
  std::uint64_t decoded_pixel_bytes = stbi_is_16_bit_from_memory(data, length) ? 8 : 4;
  support::Result<void> fits = check_image_dimensions(
      static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), decoded_pixel_bytes);
  if (!fits)
    return std::move(fits).error();
  stbi_uc* decoded = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (decoded == nullptr)
    return support::Error(stbi_failure_reason());
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.pixels.assign(decoded, decoded + size);
  stbi_image_free(decoded);
  return image;
}

std::optional<ImageSize> stb_image_size(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::nullopt;
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                             static_cast<int>(bytes.size()), &width, &height, &channels) ||
      width < 0 || height < 0)
    return std::nullopt;
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace zarovadav2::preview::image
