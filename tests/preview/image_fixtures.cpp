/*
 * Produces small image files as byte strings for the preview tests. PNG, BMP and JPEG come from
 * stb and WebP from libwebp, while libtiff writes to a scratch file that is read back. The GIF,
 * the icons and the PNG with a claimed size are put together byte by byte with the helpers at the
 * top, little-endian for icons and big-endian for PNG chunks. An icon takes two steps: the caller
 * makes each payload first, and ico_bytes then places them behind a directory.
 */
#include "image_fixtures.hpp"

#include <tiffio.h>
#include <webp/encode.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace preview_testing {
namespace {

// The stb writers may deliver a file in several pieces, so each call appends. The context is the
// address of the caller's output string.
void append_to_string(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// Low half first: 200000, or 0x00030d40, becomes 40 0d 03 00.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// PNG stores its integers with the high byte first: 100000 becomes 00 01 86 a0.
void put32_big(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Bit-by-bit form of the checksum PNG requires. Subtracting the low bit from zero gives a mask of
// all ones or all zeros, so the polynomial is applied only when the bit shifted out is 1.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length counts the data alone, but the checksum covers type and data. An empty chunk such as
// IEND therefore has length 0 and still gets a checksum.
void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put32_big(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  put32_big(out, crc32(body));
}

// The 40-byte header of an icon bitmap: its height counts the image and the mask.
void bitmap_header(std::string& out, const RgbaImage& image, std::uint16_t bits,
                   std::uint32_t colours) {
  put32(out, 40);
  put32(out, image.width);
  put32(out, image.height * 2);
  put16(out, 1);
  put16(out, bits);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, colours);
  put32(out, 0);
}

// Writes one bit per pixel, bottom row first, each row padded to a multiple of four bytes: 3
// pixels take 4 bytes, 33 take 8. An empty vector masks nothing; otherwise it needs width * height
// flags in top-down reading order.
void mask_rows(std::string& out, const RgbaImage& image, const std::vector<bool>& masked) {
  std::size_t stride = (image.width + 31) / 32 * 4;
  for (std::uint32_t row = image.height; row-- > 0;) {
    std::string line(stride, '\0');
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The leftmost pixel is the highest bit, so x = 1 sets 0x40.
      if (!masked.empty() && masked[row * image.width + x])
        line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
    }
    out += line;
  }
}

}  // namespace

RgbaImage sample_image(std::uint32_t width, std::uint32_t height) {
  static const std::uint8_t kColours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
  RgbaImage image;
  image.width = width;
  image.height = height;
  // The colour follows the running index and not the column, so in a 3 x 2 picture the second row
  // starts with colour 3, the half-transparent white.
  for (std::uint32_t i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), kColours[i % 4], kColours[i % 4] + 4);
  return image;
}

std::string png_bytes(const RgbaImage& image) {
  std::string out;
  stbi_write_png_to_func(append_to_string, &out, static_cast<int>(image.width),
                         static_cast<int>(image.height), 4, image.pixels.data(),
                         static_cast<int>(image.width * 4));
  return out;
}

// Copies three of every four bytes, so the encoder is given plain RGB rows.
std::string bmp_bytes(const RgbaImage& image) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    rgb.insert(rgb.end(), image.pixels.begin() + i, image.pixels.begin() + i + 3);
  std::string out;
  stbi_write_bmp_to_func(append_to_string, &out, static_cast<int>(image.width),
                         static_cast<int>(image.height), 3, rgb.data());
  return out;
}

std::string jpeg_bytes(const RgbaImage& image) {
  std::string out;
  stbi_write_jpg_to_func(append_to_string, &out, static_cast<int>(image.width),
                         static_cast<int>(image.height), 4, image.pixels.data(), 100);
  return out;
}

std::string webp_bytes(const RgbaImage& image) {
  std::uint8_t* encoded = nullptr;
  std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                                            static_cast<int>(image.height),
                                            static_cast<int>(image.width * 4), &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  // The buffer was allocated by libwebp and must go back through its own function, after the copy
  // above is made.
  WebPFree(encoded);
  return out;
}

// Overwrites the scratch path and leaves the file there, so callers pass a path inside their
// temporary folder. Throws if the file cannot be opened for writing.
std::string tiff_bytes(const RgbaImage& image, const std::filesystem::path& scratch) {
  TIFF* tiff = TIFFOpen(scratch.c_str(), "w");
  if (tiff == nullptr)
    throw std::runtime_error("cannot write the TIFF fixture");
  // Declares the fourth sample as straight alpha, which is how RgbaImage pixels are passed in.
  std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // One strip holds the whole picture.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    auto* line = const_cast<std::uint8_t*>(image.pixels.data() + row * image.width * 4);
    TIFFWriteScanline(tiff, line, row, 0);
  }
  // Closing writes out the remaining data and the directory, so the file can be read back only
  // after this.
  TIFFClose(tiff);
  std::ifstream in(scratch, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string gif_bytes() {
  using namespace std::string_literals;
  // The s suffix matters: these pieces contain zero bytes, at which a plain literal would end.
  return "GIF89a"s + "\x02\x00\x02\x00\xf1\x00\x00"s +
         "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"s +
         "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00"s + "\x02\x03\x44\x34\x05\x00"s + "\x3b"s;
}

// Every chunk gets a correct length and checksum, so the claimed size is what a reader has to
// object to.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32_big(header, width);
  put32_big(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  png_chunk(out, "IEND", "");
  return out;
}

std::string ico_bytes(const std::vector<IcoImage>& images) {
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Payloads start after the 6-byte header and 16 bytes per entry: with two images the first lies
  // at 38. The offset then grows by each payload's size, so the second loop must append in the
  // same order.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IcoImage& image : images) {
    // The field is one byte wide, and the icon format reads 0 as 256.
    out.push_back(static_cast<char>(image.width >= 256 ? 0 : image.width));
    out.push_back(static_cast<char>(image.height >= 256 ? 0 : image.height));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, image.bit_count);
    put32(out, static_cast<std::uint32_t>(image.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  for (const IcoImage& image : images)
    out += image.data;
  return out;
}

std::string ico_bitmap_32(const RgbaImage& image) {
  std::string out;
  bitmap_header(out, image, 32, 0);
  for (std::uint32_t row = image.height; row-- > 0;) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, row);
      // Icon bitmaps store blue, green, red, alpha. Four bytes a pixel keep each row aligned
      // without padding.
      out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
              static_cast<char>(p[3])};
    }
  }
  mask_rows(out, image, {});
  return out;
}

// Numbers the colours in order of first appearance and ignores alpha, so transparency comes from
// the mask alone. Indexes are single bytes, so the picture may have at most 256 distinct colours.
std::string ico_bitmap_8(const RgbaImage& image, const std::vector<bool>& masked) {
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> indexes;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    std::uint32_t colour = image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16;
    std::size_t index = 0;
    while (index < palette.size() && palette[index] != colour)
      ++index;
    if (index == palette.size())
      palette.push_back(colour);
    indexes.push_back(static_cast<std::uint8_t>(index));
  }
  std::string out;
  bitmap_header(out, image, 8, static_cast<std::uint32_t>(palette.size()));
  for (std::uint32_t colour : palette) {
    // Red is in the low byte of the key, so this writes blue, green, red and a zero, the order of
    // a bitmap palette.
    out += {static_cast<char>((colour >> 16) & 0xff), static_cast<char>((colour >> 8) & 0xff),
            static_cast<char>(colour & 0xff), '\0'};
  }
  // Rows are padded to four bytes: width 5 takes 8 bytes, width 3 takes 4.
  std::size_t stride = (image.width + 3) / 4 * 4;
  for (std::uint32_t row = image.height; row-- > 0;) {
    std::string line(stride, '\0');
    for (std::uint32_t x = 0; x < image.width; ++x)
      line[x] = static_cast<char>(indexes[row * image.width + x]);
    out += line;
  }
  mask_rows(out, image, masked);
  return out;
}

}  // namespace preview_testing
