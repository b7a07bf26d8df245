#include "app/icon_image.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stb_image.h>

#include "support/atomic_file.hpp"

namespace zarovadav2::app {
namespace {

constexpr int kMaxSide = 16384;

enum class Format { Png, Jpeg, Gif, Bmp, Unknown };

Format format_from_extension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png")
    return Format::Png;
  if (extension == ".jpg" || extension == ".jpeg")
    return Format::Jpeg;
  if (extension == ".gif")
    return Format::Gif;
  if (extension == ".bmp")
    return Format::Bmp;
  return Format::Unknown;
}

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

bool content_is(std::string_view bytes, Format format) {
  switch (format) {
    case Format::Png:
      return starts_with(bytes, "\x89PNG\r\n\x1a\n");
    case Format::Jpeg:
      return starts_with(bytes, "\xff\xd8\xff");
    case Format::Gif:
      return starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
    case Format::Bmp:
      return starts_with(bytes, "BM");
    case Format::Unknown:
      return true;
  }
  return false;
}

}  // namespace

std::optional<RgbaImage> decode_image(std::string_view bytes, const std::filesystem::path& name) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::nullopt;
  if (!content_is(bytes, format_from_extension(name)))
    return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width <= 0 ||
      height <= 0 || width > kMaxSide || height > kMaxSide)
    return std::nullopt;
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels)
    return std::nullopt;
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return image;
}

std::optional<RgbaImage> load_image_file(const std::filesystem::path& path) {
  support::Result<std::string> bytes = support::read_file_bytes(path);
  if (!bytes.ok())
    return std::nullopt;
  return decode_image(*bytes, path);
}

}  // namespace zarovadav2::app
