#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace zarovadav2::ui {
namespace {

std::uint32_t big_endian_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The window loads these two files from its assets folder at start; each must decode as an
// 8-bit RGBA PNG of its drawn size.
TEST(Artwork, IconAndLogoArePngsWithTransparency) {
  struct Case {
    const char* file;
    std::uint32_t side;
  };
  for (const Case& art : {Case{"fits-in-square-area.png", 256}, Case{"zarovadav2.png", 512}}) {
    SCOPED_TRACE(art.file);
    std::ifstream in(std::filesystem::path(PARCELON_SOURCE_DIR) / "assets" / art.file,
                     std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian_u32(png, 16), art.side);  // width
    EXPECT_EQ(big_endian_u32(png, 20), art.side);  // height
    EXPECT_EQ(png[24], 8);                         // bits per channel
    EXPECT_EQ(png[25], 6);                         // colour type: RGBA
  }
}

}  // namespace
}  // namespace zarovadav2::ui
