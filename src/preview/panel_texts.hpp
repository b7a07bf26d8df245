#pragma once

// The texts and figures the preview panel shows, worked out before it draws.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tree/line_stats.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::preview {

// What the preview panel computes before it draws; pure, so the panel only draws.

struct ImageDrawSize {
  float width = 0;
  float height = 0;

  bool operator==(const ImageDrawSize&) const = default;
};

// Room an image keeps from the panel's edges, in points, on each axis.
inline constexpr float kImageMargin = 10.0f;
inline constexpr std::string_view kPanelTooSmallText = "[Panel too small to display image]";

// The size an image of `pixel_width` x `pixel_height` is drawn at in an area with
// `available_width` x `available_height` points left: never larger than its pixels, its aspect
// kept, each side at least 1. Nothing when the area, less the margin, has no room (then the
// panel shows `kPanelTooSmallText`).
std::optional<ImageDrawSize> fit_image(float available_width, float available_height,
                                       std::uint32_t pixel_width, std::uint32_t pixel_height);

// "2025-03-07 14:05:09" in the local time zone, or "N/A" without a time.
std::string modified_time_text(std::optional<std::chrono::system_clock::time_point> modified);

// " | Lines: 15 (code: 10, comments: 3, blank: 2)".
std::string line_stats_text(const tree::LanguageLines& lines);

// "Size: {} | Modified: {}" from the node's size text and modification time, followed by the
// line statistics when the node has them.
std::string preview_information_line(const tree::TreeNode& node);

}  // namespace zarovadav2::preview
