/*
 * Turns the bytes of an icon or cursor file into one RGBA image. decode_ico checks the file
 * header, has choose_entry pick one directory entry, and hands the bytes that entry covers to the
 * PNG decoder or to the bitmap path. For a bitmap, read_dib_layout works out where the palette,
 * colour rows and mask lie and checks them against the entry's bytes. decode_dib and
 * read_colour_row take their offsets from that layout, so they must only be given one that
 * read_dib_layout accepted for the same bytes.
 */
#include "preview/image/ico_decoder.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "preview/image/image_limits.hpp"
#include "preview/image/stb_image_decoder.hpp"

namespace zarovadav2::preview::image {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Little-endian, so bytes 01 02 read as 0x0201. The casts to uint8_t keep a byte above 0x7f from
// being sign-extended where char is signed. The caller must know that at + 1 is within the bytes.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | static_cast<std::uint32_t>(u16(bytes, at + 2))
                                                          << 16;
}

struct Entry {
  std::uint32_t width = 0;  // 256 where the directory says 0
  std::uint32_t height = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// Reads the count at byte 4 without a size check, so looks_like_ico must have passed first. An
// entry that reaches outside the file is skipped rather than failing the whole file, and it is an
// error only when none is left.
support::Result<Entry> choose_entry(std::string_view bytes) {
  std::size_t count = u16(bytes, 4);
  if (bytes.size() < kDirectorySize + count * kEntrySize)
    return support::Error("icon directory is truncated");
  std::optional<Entry> best;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kDirectorySize + i * kEntrySize;
    Entry entry;
    entry.width =
        static_cast<std::uint8_t>(bytes[at]) == 0 ? 256 : static_cast<std::uint8_t>(bytes[at]);
    entry.height = static_cast<std::uint8_t>(bytes[at + 1]) == 0
                       ? 256
                       : static_cast<std::uint8_t>(bytes[at + 1]);
    entry.bit_count = u16(bytes, at + 6);
    entry.size = u32(bytes, at + 8);
    entry.offset = u32(bytes, at + 12);
    // Subtracting after the offset test avoids a sum of two 32-bit values that could wrap. It also
    // lets decode_ico call substr with this offset without it throwing.
    if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset)
      continue;
    auto area = [](const Entry& e) { return static_cast<std::uint64_t>(e.width) * e.height; };
    // Both comparisons are strict, so of two entries equal in area and depth the earlier one
    // stays.
    if (!best || area(entry) > area(*best) ||
        (area(entry) == area(*best) && entry.bit_count > best->bit_count))
      best = entry;
  }
  if (!best)
    return support::Error("icon file holds no image within its bytes");
  return *best;
}

// Byte offsets here count from the start of the entry's data, not from the start of the file.
struct DibLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // of the image, half the header's height
  bool bottom_up = true;
  unsigned bits = 0;
  std::size_t palette_at = 0;
  std::size_t palette_entries = 0;
  std::size_t colour_at = 0;
  std::size_t colour_stride = 0;
  std::size_t mask_at = 0;
  std::size_t mask_stride = 0;
  bool has_mask = false;
};

// Works out each position from the one before it: header, palette, colour rows, mask. Nothing is
// read beyond the first 40 bytes, and the row data is only measured against the entry's size.
support::Result<DibLayout> read_dib_layout(std::string_view dib) {
  if (dib.size() < kInfoHeaderSize)
    return support::Error("icon bitmap header is truncated");
  std::uint32_t header_size = u32(dib, 0);
  auto width = static_cast<std::int32_t>(u32(dib, 4));
  auto double_height = static_cast<std::int32_t>(u32(dib, 8));
  unsigned bits = u16(dib, 14);
  std::uint32_t compression = u32(dib, 16);
  std::uint32_t colours_used = u32(dib, 32);
  if (header_size < kInfoHeaderSize || header_size > dib.size())
    return support::Error("icon bitmap header has an invalid size");
  // INT32_MIN is refused because std::abs has no positive result for it.
  if (width <= 0 || double_height == 0 || double_height == INT32_MIN)
    return support::Error("icon bitmap has zero or negative width or height");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return support::Error::format("icon bitmap has an unsupported depth of {} bits a pixel", bits);
  if (compression != 0 && !(compression == 3 && bits == 32))
    return support::Error("icon bitmap is compressed, which icons do not allow");

  DibLayout layout;
  layout.width = static_cast<std::uint32_t>(width);
  // The header's height counts the colour rows and the mask rows together, so 64 means a picture
  // 32 rows high. A header height of 1 halves to 0, which check_image_dimensions refuses.
  layout.height = static_cast<std::uint32_t>(std::abs(double_height)) / 2;
  layout.bottom_up = double_height > 0;
  layout.bits = bits;
  support::Result<void> fits = check_image_dimensions(layout.width, layout.height);
  if (!fits)
    return std::move(fits).error();
  // Bit fields of a 32-bit bitmap follow a 40-byte header as three masks.
  layout.palette_at = header_size + (compression == 3 && header_size == kInfoHeaderSize ? 12 : 0);
  if (bits <= 8) {
    std::size_t most = std::size_t{1} << bits;
    // A count of zero or one too large means the full palette, 16 entries at 4 bits. The result is
    // therefore at least 1, which the fallback to index 0 in read_colour_row relies on.
    layout.palette_entries = colours_used == 0 || colours_used > most ? most : colours_used;
  }
  layout.colour_at = layout.palette_at + layout.palette_entries * 4;
  // Rows are padded to whole 32-bit words: 50 pixels at 4 bits are 200 bits, which take 7 words or
  // 28 bytes.
  layout.colour_stride = (static_cast<std::size_t>(layout.width) * bits + 31) / 32 * 4;
  layout.mask_at = layout.colour_at + layout.colour_stride * layout.height;
  layout.mask_stride = (static_cast<std::size_t>(layout.width) + 31) / 32 * 4;
  // The mask starts where the colour rows end, so this one test covers both the palette and the
  // colour rows. It also keeps the subtraction below from wrapping.
  if (layout.mask_at > dib.size())
    return support::Error("icon bitmap data is truncated");
  layout.has_mask = layout.mask_stride * layout.height <= dib.size() - layout.mask_at;
  // Only a 32-bit bitmap carries its transparency without a mask.
  if (!layout.has_mask && bits != 32)
    return support::Error("icon bitmap mask is truncated");
  return layout;
}

void read_colour_row(std::string_view dib, const DibLayout& layout, std::size_t row_at,
                     std::uint8_t* out) {
  const auto* row = reinterpret_cast<const std::uint8_t*>(dib.data()) + row_at;
  const auto* palette = reinterpret_cast<const std::uint8_t*>(dib.data()) + layout.palette_at;
  for (std::uint32_t x = 0; x < layout.width; ++x, out += 4) {
    if (layout.bits >= 24) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * (layout.bits / 8);
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = layout.bits == 32 ? p[3] : 255;
      continue;
    }
    // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12, so it is in
    // byte 1 with shift 0, the low half; x = 2 has shift 4, the high half.
    std::size_t bit = static_cast<std::size_t>(x) * layout.bits;
    unsigned shift = 8 - layout.bits - bit % 8;
    unsigned index = (row[bit / 8] >> shift) & ((1u << layout.bits) - 1);
    // A short palette can leave indices without a colour; they take entry 0 instead of reading
    // past the palette.
    if (index >= layout.palette_entries)
      index = 0;
    out[0] = palette[index * 4 + 2];
    out[1] = palette[index * 4 + 1];
    out[2] = palette[index * 4];
    out[3] = 255;
  }
}

// Writes colours first and transparency second, because whether the mask applies to a 32-bit
// bitmap is known only after every alpha byte has been seen.
RgbaImage decode_dib(std::string_view dib, const DibLayout& layout) {
  RgbaImage image;
  image.width = layout.width;
  image.height = layout.height;
  image.pixels.resize(static_cast<std::size_t>(layout.width) * layout.height * 4);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    // The output runs from the top, so in a bottom-up bitmap 32 rows high, output row 0 comes from
    // stored row 31.
    std::size_t source_row = layout.bottom_up ? layout.height - 1 - y : y;
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * layout.width * 4;
    read_colour_row(dib, layout, layout.colour_at + source_row * layout.colour_stride, out);
    for (std::uint32_t x = 0; layout.bits == 32 && x < layout.width; ++x)
      any_alpha = any_alpha || out[x * 4 + 3] != 0;
  }
  // A 32-bit bitmap whose alpha is all zero is an old one that relies on its mask alone.
  bool use_mask = layout.has_mask && (layout.bits != 32 || !any_alpha);
  for (std::uint32_t y = 0; use_mask && y < layout.height; ++y) {
    std::size_t source_row = layout.bottom_up ? layout.height - 1 - y : y;
    const auto* mask = reinterpret_cast<const std::uint8_t*>(dib.data()) + layout.mask_at +
                       source_row * layout.mask_stride;
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * layout.width * 4;
    // A set mask bit means transparent. The leftmost pixel is the highest bit, so x = 10 is bit 5
    // of byte 1. This overwrites the alpha that read_colour_row stored.
    for (std::uint32_t x = 0; x < layout.width; ++x)
      out[x * 4 + 3] = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  }
  return image;
}

}  // namespace

bool looks_like_ico(std::string_view bytes) {
  return bytes.size() >= kDirectorySize && u16(bytes, 0) == 0 &&
         (u16(bytes, 2) == 1 || u16(bytes, 2) == 2) && u16(bytes, 4) > 0;
}

support::Result<RgbaImage> decode_ico(std::string_view bytes) {
  if (!looks_like_ico(bytes))
    return support::Error("not an icon file");
  support::Result<Entry> entry = choose_entry(bytes);
  if (!entry)
    return std::move(entry).error();
  std::string_view data = bytes.substr(entry->offset, entry->size);
  // The entry's own bytes decide the path. An entry shorter than the signature compares unequal
  // and goes on to read_dib_layout, which refuses it as truncated.
  if (data.substr(0, kPngSignature.size()) == kPngSignature)
    return decode_with_stb(data);
  support::Result<DibLayout> layout = read_dib_layout(data);
  if (!layout)
    return std::move(layout).error();
  return decode_dib(data, *layout);
}

}  // namespace zarovadav2::preview::image
