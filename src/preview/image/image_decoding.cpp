/*
 * Recognises an image format from its leading bytes and passes the whole buffer to the matching
 * decoder. decode_image relies on sniff_image_format alone, so a new format needs both a test
 * there and a case in the switch.
 */
#include "preview/image/image_decoding.hpp"

#include "preview/image/ico_decoder.hpp"
#include "preview/image/stb_image_decoder.hpp"
#include "preview/image/tiff_decoder.hpp"
#include "preview/image/webp_decoder.hpp"

namespace zarovadav2::preview::image {
namespace {

// substr clamps to the available length, so input shorter than the prefix simply does not match.
bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

ImageFormat sniff_image_format(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv))
    return ImageFormat::Png;
  if (starts_with(bytes, "\xff\xd8\xff"sv))
    return ImageFormat::Jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv))
    return ImageFormat::Gif;
  if (starts_with(bytes, "BM"sv))
    return ImageFormat::Bmp;
  // The sv suffix matters here: both signatures contain a zero byte, at which a plain C string
  // would end.
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv))
    return ImageFormat::Tiff;
  // Bytes 4 to 7 lie between the two tags and are not compared. The length test comes first
  // because substr throws when its start is past the end.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
    return ImageFormat::WebP;
  if (looks_like_ico(bytes))
    return ImageFormat::Ico;
  return ImageFormat::Unknown;
}

support::Result<RgbaImage> decode_image(std::string_view bytes) {
  switch (sniff_image_format(bytes)) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::Bmp:
      return decode_with_stb(bytes);
    case ImageFormat::Tiff:
      return decode_tiff(bytes);
    case ImageFormat::WebP:
      return decode_webp(bytes);
    case ImageFormat::Ico:
      return decode_ico(bytes);
    case ImageFormat::Unknown:
      break;
  }
  return support::Error("unrecognised image format");
}

}  // namespace zarovadav2::preview::image
