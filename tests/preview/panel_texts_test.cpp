/*
 * Checks two pure helpers of the preview panel: the size at which an image is drawn and the line
 * of text describing a node. Each is called with plain values and compared with an exact result,
 * without any window.
 */
#include "preview/panel_texts.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace zarovadav2::preview {
namespace {

TEST(PanelTextsTest, ImageFitsWithoutEnlargingAndKeepsItsAspect) {
  struct Case {
    float available_width;
    float available_height;
    std::uint32_t width;
    std::uint32_t height;
    std::optional<ImageDrawSize> drawn;
  };
  // The expected sizes leave 10 points of each direction unused. In the first case 400 of 410
  // points remain, so the scale is 400 / 800 = 0.5 and the height 200. With 10 points or fewer
  // nothing is drawn.
  const Case cases[] = {
      {410, 1000, 800, 400, ImageDrawSize{400, 200}},
      {1000, 110, 800, 400, ImageDrawSize{200, 100}},
      {2000, 2000, 800, 400, ImageDrawSize{800, 400}},
      {810, 410, 800, 400, ImageDrawSize{800, 400}},  // exactly room: unchanged
      {60, 2000, 5000, 1, ImageDrawSize{50, 1}},      // raised to 1 point
      {11, 11, 1, 1000, ImageDrawSize{1, 1}},
      {10, 500, 800, 400, std::nullopt},
      {500, 10, 800, 400, std::nullopt},
      {-3, 500, 800, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ImageDrawSize> drawn =
        fit_image(c.available_width, c.available_height, c.width, c.height);
    EXPECT_EQ(drawn, c.drawn) << c.available_width << "x" << c.available_height << " for "
                              << c.width << "x" << c.height;
  }
}

TEST(PanelTextsTest, InformationLineHasSizeTimeAndLineStatistics) {
  tree::TreeNode node;
  node.size_text = "1.5 kB";
  EXPECT_EQ(preview_information_line(node), "Size: 1.5 kB | Modified: N/A");

  auto stats = std::make_shared<tree::LanguageLines>();
  stats->code = 10;
  stats->comments = 3;
  stats->blanks = 2;
  node.line_stats = stats;
  std::chrono::system_clock::time_point when{std::chrono::seconds(1700000000)};
  node.modified = when;
  // The line total is the sum 10 + 3 + 2.
  EXPECT_EQ(preview_information_line(node), "Size: 1.5 kB | Modified: " + modified_time_text(when) +
                                                " | Lines: 15 (code: 10, comments: 3, blank: 2)");
  EXPECT_EQ(modified_time_text(when).size(), 19u);  // "%Y-%m-%d %H:%M:%S"
}

}  // namespace
}  // namespace zarovadav2::preview
