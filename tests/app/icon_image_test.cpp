/*
 * Encodes small pictures in memory and hands them to decode_image under chosen names, then gives
 * load_image_file real paths in a temporary folder. A refusal shows as an empty result in both, so
 * the tests compare presence first and look at sides and pixels just for a picture that decoded.
 */
#include "app/icon_image.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "preview/image_fixtures.hpp"

namespace zarovadav2::app {
namespace {

using namespace preview_testing;
using testing_support::TempDir;

// The window icon and the logo take the format their extension names, else whatever the content
// is; a content of another format, or bytes that do not decode, give none.
TEST(IconImageTest, FormatByExtensionElseByContent) {
  const RgbaImage picture = sample_image(3, 2);
  const std::string png = png_bytes(picture);
  const std::string bmp = bmp_bytes(picture);
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  // "logo.jpg" with PNG bytes gives none because its extension settles the format, while
  // "logo.img" settles nothing and its BMP bytes are recognised. The WebP row gives none although
  // name and content agree.
  const std::vector<Case> cases = {
      {"logo.png", png, true},
      {"LOGO.PNG", png, true},
      {"logo.bmp", bmp, true},
      {"logo.jpeg", jpeg_bytes(picture), true},
      {"logo.gif", gif_bytes(), true},
      {"logo", png, true},
      {"logo.img", bmp, true},
      {"logo.jpg", png, false},
      {"logo.png", bmp, false},
      {"logo.webp", webp_bytes(picture), false},
      {"logo.png", png.substr(0, png.size() / 2), false},
      {"logo.png", "", false},
      {"logo", "not an image", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_image(c.bytes, c.name).has_value(), c.decodes) << c.name;
  // PNG is lossless, so the decoded pixels must equal the encoded ones exactly.
  std::optional<RgbaImage> decoded = decode_image(png, "logo.png");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->pixels, picture.pixels);
}

TEST(IconImageTest, SidesOver16384AreRefused) {
  // The limit is inclusive and holds for either side alone, however few pixels there are.
  for (auto [width, height, decodes] : {std::tuple{16384u, 1u, true}, std::tuple{16385u, 1u, false},
                                        std::tuple{1u, 16385u, false}}) {
    std::optional<RgbaImage> decoded =
        decode_image(png_bytes(sample_image(width, height)), "a.png");
    EXPECT_EQ(decoded.has_value(), decodes) << width << " x " << height;
  }
}

TEST(IconImageTest, MissingOrUnreadableFileGivesNone) {
  TempDir temp;
  EXPECT_TRUE(load_image_file(temp.write("icon.png", png_bytes(sample_image()))));
  EXPECT_FALSE(load_image_file(temp.path() / "missing.png"));
  // A folder exists but holds no bytes to read, so its picture-like name does not help.
  EXPECT_FALSE(load_image_file(temp.mkdir("folder.png")));
}

}  // namespace
}  // namespace zarovadav2::app
