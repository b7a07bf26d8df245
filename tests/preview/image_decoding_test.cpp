/*
 * Checks the image decoder with pictures that the fixture functions build at run time. Most pixel
 * tests hand encoded bytes straight to decode_image and compare the result with the RgbaImage they
 * were made from. The tests of file names, error texts and size limits write a file into a TempDir
 * and go through load_raster_preview, whose messages also carry the path. The last test feeds
 * shortened and altered fixtures to decode_image and checks only that each result is consistent.
 */
#include "preview/image/image_decoding.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "image_fixtures.hpp"
#include "preview/image_preview.hpp"

namespace zarovadav2::preview::image {
namespace {

using namespace preview_testing;
using testing_support::TempDir;

// Widens the four channels to int, so a failed comparison prints numbers and not characters.
std::vector<int> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The ASSERT lines leave only this helper, so the calling test goes on after a mismatch. Sizes are
// compared first because the loop indexes both buffers by the expected length. Byte 5, for
// instance, is reported as pixel 1, channel 1.
void expect_pixels(const RgbaImage& decoded, const RgbaImage& expected, int tolerance,
                   const std::string& what) {
  ASSERT_EQ(decoded.width, expected.width) << what;
  ASSERT_EQ(decoded.height, expected.height) << what;
  ASSERT_EQ(decoded.pixels.size(), expected.pixels.size()) << what;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    EXPECT_NEAR(decoded.pixels[i], expected.pixels[i], tolerance)
        << what << ": byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ")";
  }
}

// Works on its own copy, so the caller's picture keeps its alpha. Alpha bytes sit at 3, 7, 11 and
// so on.
RgbaImage opaque(RgbaImage image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    image.pixels[i] = 255;
  return image;
}

// In a 4 x 2 sample, pixels 3 and 7 have alpha 128, so a format that loses alpha is noticed. The
// BMP case expects the opaque copy because its fixture stores no alpha.
TEST(ImageDecodingTest, EachFormatDecodesToItsExactPixels) {
  TempDir temp;
  RgbaImage image = sample_image(4, 2);
  struct Case {
    std::string name;
    std::string bytes;
    RgbaImage expected;
    int tolerance;
  };
  const Case cases[] = {
      {"png", png_bytes(image), image, 0},
      {"bmp", bmp_bytes(image), opaque(image), 0},
      {"webp", webp_bytes(image), image, 0},
      // libtiff hands out premultiplied alpha; taking it back costs at most one step.
      {"tiff", tiff_bytes(image, temp.path() / "scratch.tif"), image, 1},
      {"ico with a png", ico_bytes({{4, 2, 32, png_bytes(image)}}), image, 0},
      {"ico with a 32-bit bitmap", ico_bytes({{4, 2, 32, ico_bitmap_32(image)}}), image, 0},
  };
  for (const Case& c : cases) {
    support::Result<RgbaImage> decoded = decode_image(c.bytes);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message();
    expect_pixels(*decoded, c.expected, c.tolerance, c.name);
  }
}

TEST(ImageDecodingTest, JpegAndGifDecode) {
  // A flat 16 x 16 block survives JPEG's rounding within a step or two.
  RgbaImage flat;
  flat.width = flat.height = 16;
  // 16 x 16 gives the 256 pixels appended here; one colour throughout leaves no edges for JPEG to
  // blur.
  for (int i = 0; i < 256; ++i)
    flat.pixels.insert(flat.pixels.end(), {200, 40, 90, 255});
  support::Result<RgbaImage> jpeg = decode_image(jpeg_bytes(flat));
  ASSERT_TRUE(jpeg.ok()) << jpeg.error().message();
  expect_pixels(*jpeg, flat, 3, "jpeg");

  support::Result<RgbaImage> gif = decode_image(gif_bytes());
  ASSERT_TRUE(gif.ok()) << gif.error().message();
  ASSERT_EQ(gif->width, 2u);
  EXPECT_EQ(pixel(*gif, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*gif, 1, 0), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(*gif, 0, 1), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*gif, 1, 1), (std::vector<int>{255, 255, 255, 255}));
}

// Straight alpha leaves colour unscaled: the half-transparent white pixel must come back as 255,
// 255, 255, 128. Premultiplied, its colour channels would be 128 as well.
TEST(ImageDecodingTest, TransparencyStaysStraight) {
  RgbaImage image = sample_image(2, 2);
  image.pixels[3] = 0;  // red pixel fully transparent
  support::Result<RgbaImage> decoded = decode_image(png_bytes(image));
  ASSERT_TRUE(decoded.ok());
  // Only alpha is compared, since the colour under a fully transparent pixel is not visible.
  EXPECT_EQ(pixel(*decoded, 0, 0)[3], 0);
  EXPECT_EQ(pixel(*decoded, 1, 1), (std::vector<int>{255, 255, 255, 128}));
}

// The larger image stands second in the directory and has fewer bits per pixel, so neither order
// nor colour depth can explain its being chosen.
TEST(ImageDecodingTest, IconTakesItsLargestImageAndHonoursItsMask) {
  RgbaImage small = sample_image(1, 1);
  RgbaImage large = opaque(sample_image(3, 2));
  // One flag per pixel in reading order, three to a row: index 1 is pixel (1, 0) and index 5 is
  // pixel (2, 1), the two expected to have alpha 0 below.
  std::vector<bool> masked = {false, true, false, false, false, true};
  std::string ico =
      ico_bytes({{1, 1, 32, ico_bitmap_32(small)}, {3, 2, 8, ico_bitmap_8(large, masked)}});
  support::Result<RgbaImage> decoded = decode_image(ico);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message();
  ASSERT_EQ(decoded->width, 3u);
  ASSERT_EQ(decoded->height, 2u);
  EXPECT_EQ(pixel(*decoded, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*decoded, 1, 0)[3], 0);
  EXPECT_EQ(pixel(*decoded, 2, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*decoded, 0, 1), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*decoded, 2, 1)[3], 0);
}

TEST(ImageDecodingTest, FormatIsFoundByContentNotByName) {
  TempDir temp;
  RgbaImage image = sample_image();
  auto png_named_gif = temp.write("really-a-png.gif", png_bytes(image));
  support::Result<RgbaImage> decoded = load_raster_preview(png_named_gif, -1);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message();
  expect_pixels(*decoded, image, 0, "png named gif");

  auto text_named_png = temp.write("notes.png", "just some text\n");
  EXPECT_EQ(load_raster_preview(text_named_png, -1).error().message(),
            "Failed to decode image '" + text_named_png.string() + "': unrecognised image format");
}

TEST(ImageDecodingTest, MalformedFilesGiveTheirErrorsWithoutAllocating) {
  TempDir temp;
  // A strip that lies past the end of the file.
  std::string truncated_tiff = std::string("II*\0\x08\0\0\0", 8);
  // Builds one 12-byte little-endian directory entry: tag, type, a count of 1, then the value. Tag
  // 273 is 0x0111 and becomes 11 01. A 16-bit value lands in the low bytes of the value field, so
  // the same loop serves both types used here.
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    std::string e;
    e += {static_cast<char>(tag & 0xff),
          static_cast<char>(tag >> 8),
          static_cast<char>(type),
          '\0',
          1,
          0,
          0,
          0};
    for (int i = 0; i < 4; ++i)
      e.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return e;
  };
  truncated_tiff += std::string("\x09\x00", 2);
  // Nine entries in ascending tag order, matching the count written before them. The file ends
  // after 8 + 2 + 9 * 12 + 4 = 122 bytes, while its strip claims 4096 bytes starting at 4000.
  truncated_tiff += entry(256, 4, 64) + entry(257, 4, 64) + entry(258, 3, 8) + entry(259, 3, 1) +
                    entry(262, 3, 1) + entry(273, 4, 4000) + entry(277, 3, 1) + entry(278, 4, 64) +
                    entry(279, 4, 4096);
  truncated_tiff += std::string(4, '\0');
  std::string full_tiff = tiff_bytes(sample_image(8, 8), temp.path() / "scratch.tif");

  // An icon bitmap whose header claims 100000 x 100000 (its height field counts the mask too).
  std::string huge_bitmap = ico_bitmap_32(sample_image(1, 1));
  // Width and height are the second and third 32-bit fields of the bitmap header, hence offset 4.
  // The bytes spell 100000 and 200000, and half of the second is the image height. At four bytes a
  // pixel that would need 40 GB.
  huge_bitmap.replace(4, 8, std::string("\xa0\x86\x01\x00\x40\x0d\x03\x00", 8));
  std::string huge_ico = ico_bytes({{0, 0, 32, huge_bitmap}});
  // An icon whose only entry points past the end of the file.
  std::string outside_ico = ico_bytes({{2, 2, 32, ico_bitmap_32(sample_image())}});
  // The offset field starts 12 bytes into the entry, after the 6-byte file header, hence 18. It
  // now says 65536, while the file has 22 + 64 = 86 bytes.
  outside_ico.replace(18, 4, std::string("\x00\x00\x01\x00", 4));

  // A JPEG whose frame header claims 65535 x 65535 (height, then width, after the precision).
  std::string huge_jpeg = jpeg_bytes(sample_image(8, 8));
  std::size_t frame = huge_jpeg.find("\xff\xc0");
  // Without this check a missing marker would give npos + 5, which wraps to 4, and the edit would
  // land near the start of the file.
  ASSERT_NE(frame, std::string::npos);
  huge_jpeg.replace(frame + 5, 4, "\xff\xff\xff\xff");

  // A JPEG whose first Huffman table claims 16 x 255 codes, more than the 256 a table holds.
  std::string overfull_jpeg = jpeg_bytes(sample_image(8, 8));
  std::size_t table = overfull_jpeg.find("\xff\xc4");
  ASSERT_NE(table, std::string::npos);
  // Offset 5 skips the marker, the segment length and the table's class and id. The 16 bytes after
  // them count the codes of each length from 1 to 16 bits.
  overfull_jpeg.replace(table + 5, 16, std::string(16, '\xff'));

  // A 102-byte BMP whose header claims 16,711,683 rows of 5 pixels.
  std::string tall_bmp = bmp_bytes(sample_image(5, 3));
  // Decoded, this would take 5 * 16,711,683 * 4 bytes, about 319 MiB. That is under the 512 MiB
  // limit, so the refusal has to come from comparing the claim with the bytes present.
  tall_bmp.replace(22, 4, std::string("\x03\x00\xff\x00", 4));

  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // empty: any reason from the decoder
  };
  const Case cases[] = {
      {"huge.png", png_claiming(100000, 100000),
       "image of 100000x100000 pixels exceeds the memory limit of 512 MiB"},
      {"huge.jpg", huge_jpeg, "image of 65535x65535 pixels exceeds the memory limit of 512 MiB"},
      {"overfull.jpg", overfull_jpeg, "bad Huffman table"},
      {"tall.bmp", tall_bmp, "bitmap data is shorter than its header claims"},
      {"truncated.png", png_bytes(sample_image(64, 64)).substr(0, 60), ""},
      {"strip-missing.tiff", truncated_tiff, ""},
      {"cut.tiff", full_tiff.substr(0, full_tiff.size() / 2), ""},
      {"huge.ico", huge_ico, "image of 100000x100000 pixels exceeds the memory limit of 512 MiB"},
      {"outside.ico", outside_ico, "icon file holds no image within its bytes"},
      {"garbage.webp", std::string("RIFF\x10\0\0\0WEBPVP8 \x04\0\0\0abcd", 24), ""},
  };
  for (const Case& c : cases) {
    auto path = temp.write(c.name, c.bytes);
    support::Result<RgbaImage> decoded = load_raster_preview(path, -1);
    ASSERT_FALSE(decoded.ok()) << c.name;
    std::string prefix = "Failed to decode image '" + path.string() + "': ";
    const std::string& message = decoded.error().message();
    // Must be an ASSERT: the substr calls below start at the prefix length and would throw on a
    // shorter message.
    ASSERT_EQ(message.substr(0, prefix.size()), prefix) << message;
    if (c.reason.empty())
      EXPECT_GT(message.size(), prefix.size()) << c.name;
    else
      EXPECT_EQ(message.substr(prefix.size()), c.reason) << c.name;
  }
}

// Both refusals come without the "Failed to decode image" prefix. The exact file size is left out
// of the comparison because it depends on the PNG encoder.
TEST(ImageDecodingTest, EmptyOrOversizedFilesKeepTheReaderMessages) {
  TempDir temp;
  auto empty = temp.write("empty.png", "");
  EXPECT_EQ(load_raster_preview(empty, -1).error().message(),
            "Image file is empty or could not be read");
  auto image = temp.write("image.png", png_bytes(sample_image()));
  std::string limit_message = load_raster_preview(image, 10).error().message();
  EXPECT_EQ(limit_message.substr(0, 11), "File size (");
  EXPECT_NE(limit_message.find("exceeds maximum preview limit (10 B)"), std::string::npos);
}

}  // namespace
}  // namespace zarovadav2::preview::image

namespace zarovadav2::preview::image {
namespace {

// Every prefix of every fixture, and each with one byte's bits flipped, decodes or fails cleanly:
// no crash and no read outside the bytes (the sanitizer build checks the second).
TEST(ImageDecodingTest, CutOrChangedFilesNeverCrash) {
  using namespace preview_testing;
  TempDir temp;
  RgbaImage image = sample_image(5, 3);
  const std::string fixtures[] = {
      png_bytes(image),
      bmp_bytes(image),
      gif_bytes(),
      webp_bytes(image),
      tiff_bytes(image, temp.path() / "scratch.tif"),
      jpeg_bytes(image),
      ico_bytes({{5, 3, 32, png_bytes(image)}}),
      ico_bytes({{5, 3, 32, ico_bitmap_32(image)}}),
      ico_bytes({{5, 3, 8, ico_bitmap_8(image, std::vector<bool>(15, false))}}),
  };
  std::size_t decoded = 0;
  for (const std::string& fixture : fixtures) {
    // The bound is inclusive, so the empty string and the whole fixture are both tried.
    for (std::size_t length = 0; length <= fixture.size(); ++length)
      decoded += decode_image(fixture.substr(0, length)).ok();
    for (std::size_t at = 0; at < fixture.size(); ++at) {
      std::string changed = fixture;
      // Inverting all eight bits guarantees a different byte: 0x00 becomes 0xff.
      changed[at] = static_cast<char>(~changed[at]);
      support::Result<RgbaImage> result = decode_image(changed);
      if (result.ok()) {
        ++decoded;
        // An altered file may still decode, to other colours or another size, so only the buffer
        // length is checked against the dimensions. The cast makes the product a size_t before it
        // can overflow 32 bits.
        EXPECT_EQ(result->pixels.size(),
                  static_cast<std::size_t>(result->width) * result->height * 4);
      }
    }
  }
  // Keeps the test from passing when the decoder refuses everything.
  EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace zarovadav2::preview::image
