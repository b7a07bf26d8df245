/*
 * Drives the SVG renderer through render_svg, which takes the document as text, and
 * render_svg_preview, which takes a file and a size limit. Results are judged by picture size, by
 * single pixels read back as RGBA, or by the error message. A clear pixel also serves as proof
 * that a reference drew nothing, so the reference tests put a real file or a listening socket
 * where the document points. The exponential documents pass as long as the call returns.
 */
#include "preview/image/svg_rendering.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "image_fixtures.hpp"
#include "preview/image_preview.hpp"

// Read by the leak checker of the sanitizer build: libxml2 keeps an entity's value when it refuses
// an entity loop, which is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its exact C name, so it needs external C linkage and must
  // stay outside the namespaces. The pattern is matched against the stack of each leaked
  // allocation, so leaks that do not pass through this function are still reported.
  return "leak:xmlParseEntityValue\n";
}

namespace zarovadav2::preview::image {
namespace {

using testing_support::TempDir;

// Widens the four channel bytes to int, so that a failed comparison prints numbers instead of
// characters.
std::vector<int> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Comparing with this asks for zero colour as well as zero alpha, so a transparent pixel with
// leftover colour would fail.
const std::vector<int> kClear = {0, 0, 0, 0};

TEST(SvgRenderingTest, RendersAtItsOwnSizeOneUnitAPixel) {
  support::Result<RgbaImage> image = render_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
           <rect x="0" y="0" width="10" height="10" fill="#ff0000"/>
           <rect x="10" y="0" width="10" height="5" fill="#0000ff" fill-opacity="0.5"/>
         </svg>)",
      "a.svg");
  ASSERT_TRUE(image.ok()) << image.error().message();
  EXPECT_EQ(image->width, 20u);
  EXPECT_EQ(image->height, 10u);
  EXPECT_EQ(pixel(*image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  // The red square covers columns and rows 0 to 9, so this is its last pixel and shows that the
  // edge is neither blurred nor shifted.
  EXPECT_EQ(pixel(*image, 9, 9), (std::vector<int>{255, 0, 0, 255}));
  // Half opacity gives 0.5 * 255 = 127.5, rounded to 128. Blue stays at 255; premultiplied output
  // would read 128 there too.
  EXPECT_EQ(pixel(*image, 15, 2), (std::vector<int>{0, 0, 255, 128}));  // straight alpha
  // The blue shape ends at row 5, so row 7 of the same column shows the untouched background.
  EXPECT_EQ(pixel(*image, 15, 7), kClear);
}

TEST(SvgRenderingTest, SizeComesFromWidthAndHeightElseTheViewBox) {
  struct Case {
    const char* attributes;
    std::uint32_t width;
    std::uint32_t height;
  };
  // A fraction is rounded up (10.2 gives 11) so that no part of the drawing is cut off. A width in
  // percent has nothing to refer to and gives way to the viewBox, and with neither the picture is
  // 100 by 100.
  const Case cases[] = {
      {R"(width="10.2" height="5")", 11, 5},
      {R"(viewBox="0 0 30 12")", 30, 12},
      {R"(width="100%" height="100%" viewBox="0 0 7 3")", 7, 3},
      {"", 100, 100},
  };
  for (const Case& c : cases) {
    std::string svg =
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + c.attributes + "/>";
    support::Result<RgbaImage> image = render_svg(svg, "s.svg");
    ASSERT_TRUE(image.ok()) << c.attributes << ": " << image.error().message();
    EXPECT_EQ(image->width, c.width) << c.attributes;
    EXPECT_EQ(image->height, c.height) << c.attributes;
  }
}

TEST(SvgRenderingTest, BadSizesAndMalformedDocumentsGiveTheirErrors) {
  // A hundred thousand open groups that are never closed: the document is malformed, and its depth
  // must lead to an error and not to an exhausted stack.
  std::string deep = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)";
  for (int i = 0; i < 100000; ++i)
    deep += "<g>";
  struct Case {
    std::string svg;
    std::string message;  // a trailing '*' matches any rest
  };
  // Both the sides and the area are bounded. 40000x10 is a small area with one side too long,
  // while 30000x30000 has sides below the refused 32768 but would need 3.6 GB at four bytes a
  // pixel. A width of 5000000000 does not fit 32 bits and is reported as the largest value,
  // 4294967295, instead of wrapping to 705032704.
  const Case cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="5"/>)",
       "SVG has zero width or height"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="40000" height="10"/>)",
       "Failed to create pixel map for SVG (40000x10)"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="32768"/>)",
       "Failed to create pixel map for SVG (10x32768)"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1e9 1e9"/>)",
       "Failed to create pixel map for SVG (1000000000x1000000000)"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="5000000000" height="1"/>)",
       "Failed to create pixel map for SVG (4294967295x1)"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>)",
       "Failed to create pixel map for SVG (30000x30000)"},
      {"<svg", "Failed to parse SVG 'bad.svg': *"},
      {"not xml at all", "Failed to parse SVG 'bad.svg': *"},
      {deep, "Failed to parse SVG 'bad.svg': *"},
  };
  for (const Case& c : cases) {
    support::Result<RgbaImage> image = render_svg(c.svg, "bad.svg");
    ASSERT_FALSE(image.ok()) << c.message;
    const std::string& message = image.error().message();
    // The text after the prefix comes from the XML parser and may differ between its versions, so
    // it must merely be present.
    if (c.message.back() == '*') {
      std::string prefix = c.message.substr(0, c.message.size() - 1);
      EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
      EXPECT_GT(message.size(), prefix.size());
      // libxml2 ends its messages with a line feed, which must not reach the user.
      EXPECT_NE(message.back(), '\n') << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(SvgRenderingTest, ReferencedFilesAreNeverRead) {
  TempDir temp;
  // The picture is 4 x 4 pixels of four bytes, 64 in all, each 255. That is opaque white, so
  // loading it by any route would make the tested pixel differ from clear.
  auto red = temp.write("red.png", preview_testing::png_bytes([] {
                          RgbaImage image;
                          image.width = image.height = 4;
                          image.pixels.assign(64, 255);
                          return image;
                        }()));
  // Three ways to name the same existing file: a file URL, an absolute path and a name relative to
  // the document's folder.
  const std::string hrefs[] = {"file://" + red.string(), red.string(), "red.png"};
  for (const std::string& href : hrefs) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                      R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4">)"
                      R"(<image x="0" y="0" width="4" height="4" href=")" +
                      href + R"(" xlink:href=")" + href + R"("/></svg>)";
    // The document lies beside the picture, so the relative name would resolve if the renderer
    // looked there. Both href and xlink:href are set, as a renderer may honour either.
    auto path = temp.write("refers.svg", svg);
    support::Result<RgbaImage> image = render_svg_preview(path, -1);
    ASSERT_TRUE(image.ok()) << image.error().message();
    EXPECT_EQ(pixel(*image, 1, 1), kClear) << href;
  }
}

TEST(SvgRenderingTest, WebAddressesAreNeverFetched) {
  // Non-blocking, so that the accept at the end returns at once when nobody has connected.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // The port stays zero, which makes bind choose a free one; getsockname reads it back for the
  // address in the document.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.png";

  // Three kinds of reference are tried: an image, a paint server used as a fill, and a shape in
  // another document.
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                    R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4">)"
                    R"(<image width="4" height="4" xlink:href=")" +
                    url + R"("/><rect width="1" height="1" fill="url()" + url +
                    "#p)\"/><use xlink:href=\"" + url + R"(#shape"/></svg>)";
  support::Result<RgbaImage> image = render_svg(svg, "web.svg");
  ASSERT_TRUE(image.ok()) << image.error().message();
  // This pixel lies outside the 1x1 rectangle, so whatever the renderer paints for an unresolved
  // fill does not matter.
  EXPECT_EQ(pixel(*image, 2, 2), kClear);
  // The kernel completes connections into the backlog without an accept, so one made during
  // rendering would still be waiting here.
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the renderer connected to " << url;
  close(listener);
}

TEST(SvgRenderingTest, PreviewRoadKeepsTheReaderAndEmptyMessages) {
  TempDir temp;
  auto empty = temp.write("empty.svg", "");
  EXPECT_EQ(render_svg_preview(empty, -1).error().message(),
            "SVG file is empty or could not be read");
  // Blanks are not an SVG document, so getting the size message shows that the limit is checked
  // before parsing.
  auto big = temp.write("big.svg", std::string(2000, ' '));
  EXPECT_EQ(render_svg_preview(big, 1000).error().message(),
            "File size (2 kB) exceeds maximum preview limit (1 kB)");
}

}  // namespace
}  // namespace zarovadav2::preview::image

namespace zarovadav2::preview::image {
namespace {

// Exponential documents: each level refers to the one below ten times (10^9 shapes in all), or an
// entity expands to ten of the one below. Both end, with a picture or an error: the renderer stops
// drawing at its limit of referenced elements (after a few seconds), the parser refuses the
// entity loop at once.
TEST(SvgRenderingTest, ExponentialDocumentsEnd) {
  std::string uses = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                     R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8"><defs>)"
                     R"(<rect id="l0" width="1" height="1" fill="red"/>)";
  for (int level = 1; level <= 9; ++level) {
    uses += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i)
      uses += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    uses += "</g>";
  }
  // Shapes inside defs are not drawn by themselves; this one reference sets off the whole
  // expansion.
  uses += R"(</defs><use xlink:href="#l9"/></svg>)";

  // The lowest entity is two characters long, so the ninth level would expand to 2 * 10^9
  // characters.
  std::string entities = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e0 \"ha\">";
  for (int level = 1; level <= 9; ++level) {
    entities += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      entities += "&e" + std::to_string(level - 1) + ";";
    entities += "\">";
  }
  entities +=
      R"(]><svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><text>&e9;</text></svg>)";

  for (const std::string& svg : {uses, entities}) {
    support::Result<RgbaImage> image = render_svg(svg, "bomb.svg");
    if (!image.ok()) {
      // The 27 characters end within the file name, which is enough to tell a parse failure from a
      // refused picture size.
      EXPECT_EQ(image.error().message().substr(0, 27), "Failed to parse SVG 'bomb.s");
    }
  }
}

}  // namespace
}  // namespace zarovadav2::preview::image
