/*
 * Decodes image bytes in stages that go from cheap to costly, so that a wrong format or an
 * oversized image is turned away before its pixels are decoded, and reports failure at any stage
 * as an empty optional.
 */
#include "app/icon_image.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "preview/image/image_decoding.hpp"
#include "preview/image/stb_image_decoder.hpp"
#include "support/atomic_file.hpp"

namespace zarovadav2::app {
namespace {

using preview::image::ImageFormat;

constexpr std::uint32_t kMaxSide = 16384;

ImageFormat format_from_extension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  // tolower needs an unsigned value; a negative char would be undefined behaviour.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png")
    return ImageFormat::Png;
  if (extension == ".jpg" || extension == ".jpeg")
    return ImageFormat::Jpeg;
  if (extension == ".gif")
    return ImageFormat::Gif;
  if (extension == ".bmp")
    return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

}  // namespace

std::optional<preview::image::RgbaImage> decode_image(std::string_view bytes,
                                                      const std::filesystem::path& name) {
  if (bytes.empty())
    return std::nullopt;
  ImageFormat named = format_from_extension(name);
  // An unknown extension skips this check, so "logo.dat" with PNG content still goes on to the
  // decoder, while "logo.png" holding JPEG bytes stops here.
  if (named != ImageFormat::Unknown && preview::image::sniff_image_format(bytes) != named)
    return std::nullopt;
  std::optional<preview::image::ImageSize> size = preview::image::stb_image_size(bytes);
  // A side of 16384 passes; 16385 or 0 does not.
  if (!size || size->width == 0 || size->height == 0 || size->width > kMaxSide ||
      size->height > kMaxSide)
    return std::nullopt;
  support::Result<preview::image::RgbaImage> image = preview::image::decode_with_stb(bytes);
  if (!image)
    return std::nullopt;
  return std::move(image).value();
}

std::optional<preview::image::RgbaImage> load_image_file(const std::filesystem::path& path) {
  support::Result<std::string> bytes = support::read_file_bytes(path);
  if (!bytes.ok())
    return std::nullopt;
  return decode_image(*bytes, path);
}

}  // namespace zarovadav2::app
