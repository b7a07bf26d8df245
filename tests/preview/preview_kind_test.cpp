/*
 * Checks the two steps that choose a preview: preview_extension takes a lower-cased extension from
 * a path, and preview_kind looks that extension up. Neither needs the file to exist.
 */
#include "preview/preview_kind.hpp"

#include <gtest/gtest.h>

namespace zarovadav2::preview {
namespace {

TEST(PreviewKindTest, ExtensionComesFromTheNameAfterItsLastDot) {
  struct Case {
    const char* path;
    const char* extension;
  };
  // A dot at the start of the name does not begin an extension, so .gitignore has none while
  // .config.JSON has json. Dots in folder names do not count either.
  const Case cases[] = {
      {"/p/Photo.PNG", "png"},
      {"/p/archive.tar.GZ", "gz"},
      {"/p/.gitignore", ""},
      {"/p/Makefile", ""},
      {"/p/..", ""},
      {"/p/trailing.", ""},
      {"/p/.config.JSON", "json"},
      {"/p/dir.d/plain", ""},
      {"/p/README.MD", "md"},
      {"/p/\xce\xa3\xce\x97.\xce\xa3\xce\x97", "\xcf\x83\xce\xb7"},  // full lower-casing
      {"/p/bad.\xff\xfe", ""},                                       // not UTF-8: none
  };
  for (const Case& c : cases)
    EXPECT_EQ(preview_extension(c.path), c.extension) << c.path;
}

TEST(PreviewKindTest, KindTableGoesByExtensionAlone) {
  struct Case {
    const char* extension;
    PreviewKind kind;
  };
  // The lookup is case-sensitive, so callers must pass the lower-cased extension. Both tif and
  // webp count as text here, although the tiff spelling is an image.
  const Case cases[] = {
      {"jpg", PreviewKind::RasterImage},  {"jpeg", PreviewKind::RasterImage},
      {"png", PreviewKind::RasterImage},  {"gif", PreviewKind::RasterImage},
      {"bmp", PreviewKind::RasterImage},  {"ico", PreviewKind::RasterImage},
      {"tiff", PreviewKind::RasterImage}, {"svg", PreviewKind::Svg},
      {"pdf", PreviewKind::Pdf},          {"tif", PreviewKind::Text},
      {"webp", PreviewKind::Text},        {"", PreviewKind::Text},
      {"txt", PreviewKind::Text},         {"PNG", PreviewKind::Text},  // lower-cased before
  };
  for (const Case& c : cases)
    EXPECT_EQ(preview_kind(c.extension), c.kind) << c.extension;
}

}  // namespace
}  // namespace zarovadav2::preview
