/*
 * Computes the image size and the information line that the preview panel draws. The functions
 * keep no state, and the line is assembled from the smaller text helpers.
 */
#include "preview/panel_texts.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/time.hpp"

namespace zarovadav2::preview {

std::optional<ImageDrawSize> fit_image(float available_width, float available_height,
                                       std::uint32_t pixel_width, std::uint32_t pixel_height) {
  float room_width = available_width - kImageMargin;
  float room_height = available_height - kImageMargin;
  if (room_width <= 0 || room_height <= 0)
    return std::nullopt;
  // A side of zero pixels counts as 1, which keeps the aspect finite and above zero.
  auto width = static_cast<float>(std::max<std::uint32_t>(pixel_width, 1));
  auto height = static_cast<float>(std::max<std::uint32_t>(pixel_height, 1));
  float aspect = width / height;
  // Width is limited first, then the resulting height. With 190 x 190 of room, 400 x 200 becomes
  // 190 x 95, while 100 x 400 passes this step and becomes 47.5 x 190 in the next. The second step
  // only shrinks the width, so the first limit still holds.
  if (room_width < width) {
    width = room_width;
    height = room_width / aspect;
  }
  if (room_height < height) {
    width = aspect * room_height;
    height = room_height;
  }
  // Very thin images give up their aspect here: 1000 x 1 in 190 of room would be 0.19 high and is
  // drawn 1 high.
  return ImageDrawSize{std::max(width, 1.0f), std::max(height, 1.0f)};
}

std::string modified_time_text(std::optional<std::chrono::system_clock::time_point> modified) {
  return modified ? support::format_local_date_time(*modified) : std::string("N/A");
}

std::string line_stats_text(const tree::LanguageLines& lines) {
  return fmt::format(" | Lines: {} (code: {}, comments: {}, blank: {})",
                     lines.code + lines.comments + lines.blanks, lines.code, lines.comments,
                     lines.blanks);
}

std::string preview_information_line(const tree::TreeNode& node) {
  std::string line =
      fmt::format("Size: {} | Modified: {}", node.size_text, modified_time_text(node.modified));
  if (node.line_stats)
    line += line_stats_text(*node.line_stats);
  return line;
}

}  // namespace zarovadav2::preview
