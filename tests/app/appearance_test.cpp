// The appearance numbers: contrast on colours, the scale's sizes, the theme choice.

#include <gtest/gtest.h>

#include "app/appearance.hpp"
#include "app/text_contrast.hpp"
#include "common/app_fixture.hpp"

namespace zarovadav2::app {
namespace {

// An opaque grey, so that a row of the table differs in one number only.
Rgba8 grey(std::uint8_t value) {
  return {value, value, value, 255};
}

// Applies `factor` to one foreground and one background colour.
std::pair<Rgba8, Rgba8> adjusted(bool dark, float factor, Rgba8 stroke, Rgba8 fill) {
  // The contrast call changes colours in place through pointers. Here they point at this
  // function's own copies, which live until the return, so the caller's colours stay as they were.
  ContrastColours colours;
  colours.dark_mode = dark;
  colours.foreground = {&stroke};
  colours.background = {&fill};
  apply_contrast(colours, factor);
  return {stroke, fill};
}

// The rows fit a linear mix whose share grows with the distance from 1.0. At 1.4 the foreground
// goes 65 % of the way to white in dark mode and the background 45 % to black; light mode swaps
// the two. At 1.2 the shares are half: 60 + 195 * 0.325 gives 123 and 27 * 0.775 gives 21. Below
// 1.0 both go towards grey 160, by 45 % at 0.8: 60 becomes 105 and 27 becomes 87.
TEST(Contrast, TheNumbersOfEachCase) {
  struct Case {
    bool dark;
    float factor;
    Rgba8 stroke, fill;
    Rgba8 stroke_after, fill_after;
  };
  // Alpha is mixed like the other channels, so a fully clear colour gains some: towards white at
  // 0.325 it becomes 83 in all four, towards black only its alpha rises to 83.
  const Rgba8 clear{0, 0, 0, 0};
  const std::vector<Case> cases = {
      {true, 1.2f, grey(60), grey(27), grey(123), grey(21)},
      {true, 1.2f, grey(140), grey(45), grey(177), grey(35)},
      {true, 1.2f, clear, grey(27), {83, 83, 83, 83}, grey(21)},
      {true, 1.2f, {255, 0, 0, 255}, grey(27), {255, 83, 83, 255}, grey(21)},
      {false, 1.2f, grey(190), grey(248), grey(128), grey(250)},
      {false, 1.2f, clear, grey(248), {0, 0, 0, 83}, grey(250)},
      {true, 0.9f, grey(60), grey(27), grey(83), grey(57)},
      {false, 0.9f, grey(255), clear, grey(234), {36, 36, 36, 57}},
      // 1.4 and beyond give the full effect; 0.8 and below the full fade.
      {true, 1.4f, grey(60), grey(27), grey(187), grey(15)},
      {true, 3.0f, grey(60), grey(27), grey(187), grey(15)},
      {true, 0.5f, grey(60), grey(27), grey(105), grey(87)},
      {true, 1.0f, grey(60), clear, grey(60), clear},
  };
  for (const Case& test : cases) {
    // Names the row in a failure, since the checks below look alike for all of them.
    SCOPED_TRACE(testing::Message() << "dark " << test.dark << " factor " << test.factor);
    auto [stroke, fill] = adjusted(test.dark, test.factor, test.stroke, test.fill);
    EXPECT_EQ(stroke, test.stroke_after);
    EXPECT_EQ(fill, test.fill_after);
  }
}

// Each call starts from the colour as it is, not from a remembered original: 60 becomes 123, then
// 123 + 132 * 0.325 gives 166. A caller that wants one step must start again from fresh colours.
TEST(Contrast, TwoCallsCompound) {
  Rgba8 stroke = grey(60);
  ContrastColours colours;
  colours.dark_mode = true;
  colours.foreground = {&stroke};
  apply_contrast(colours, 1.2f);
  apply_contrast(colours, 1.2f);
  EXPECT_EQ(stroke, grey(166));
}

// The sizes are fixed bases times the factor, and the factor is held between 0.85 and 1.5. With a
// body base of 14, a factor of 0.5 gives 14 * 0.85 = 11.9 and 2.0 gives 14 * 1.5 = 21. 1.1 lies
// inside the range and is used as it is.
TEST(Scale, SetNotMultipliedAndClamped) {
  const ScaleValues small = ui_scale_values(0.5f);
  EXPECT_FLOAT_EQ(small.body, 11.9f);
  const ScaleValues large = ui_scale_values(2.0f);
  EXPECT_FLOAT_EQ(large.body, 21.0f);
  EXPECT_FLOAT_EQ(large.heading, 27.0f);
  EXPECT_FLOAT_EQ(large.interact_height, 33.0f);
  const ScaleValues plain = ui_scale_values(1.1f);
  EXPECT_FLOAT_EQ(plain.small, 11 * 1.1f);
  EXPECT_FLOAT_EQ(plain.button, 14 * 1.1f);
  EXPECT_FLOAT_EQ(plain.monospace, 13 * 1.1f);
  EXPECT_FLOAT_EQ(plain.button_padding_x, 8 * 1.1f);
  EXPECT_FLOAT_EQ(plain.button_padding_y, 4 * 1.1f);
}

// A percentage out of range is limited only when it is turned into a factor: 200 % gives 1.5 and
// 50 % contrast gives 0.8. The stored value stays 200, so applying it does not rewrite the user's
// settings.
TEST(Scale, StoredPercentagesClampedWhereApplied) {
  records::AppConfig config;
  config.ui_scale_percent = 200;
  config.ui_contrast_percent = 50;
  EXPECT_FLOAT_EQ(scale_factor(config), 1.5f);
  EXPECT_FLOAT_EQ(contrast_factor(config), 0.8f);
  EXPECT_EQ(config.ui_scale_percent, 200);
}

TEST(Theme, ExactWordsElseTheSystem) {
  testing_support::LogLines log;
  int asked = 0;
  // Counts its calls, which shows that the exact words "dark" and "light" are decided without
  // asking the system.
  auto dark = [&] {
    ++asked;
    return SystemTheme::Dark;
  };
  EXPECT_EQ(choose_theme("dark", dark), ThemeChoice::Dark);
  EXPECT_EQ(choose_theme("light", dark), ThemeChoice::Light);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(choose_theme("Dark", dark), ThemeChoice::Dark) << "capital D asks the system";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(log.contains("info|zarovadav2::app::helpers|System theme detected: Dark"));
  // Only a clear Dark answer gives the dark theme. No preference and a failed query both end in
  // Light, like Light itself.
  for (SystemTheme answer : {SystemTheme::Light, SystemTheme::NoPreference, SystemTheme::Failed})
    EXPECT_EQ(choose_theme("system", [answer] { return answer; }), ThemeChoice::Light);
  EXPECT_TRUE(
      log.contains("info|zarovadav2::app::helpers|System theme detected: Light (or default)"));
  EXPECT_TRUE(log.contains("info|zarovadav2::app::helpers|Setting application theme to: system"));
}

// The ratio runs from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05). Text
// is laid over its background by its alpha first, so fully clear text has ratio 1.
TEST(TextContrast, RatiosAndTheLeastMixThatReads) {
  const Colour black{0, 0, 0, 1};
  const Colour white{1, 1, 1, 1};
  EXPECT_NEAR(contrast_ratio(black, white), 21, 1e-9);
  EXPECT_NEAR(contrast_ratio(white, white), 1, 1e-9);
  EXPECT_NEAR(contrast_ratio(Colour{0, 0, 0, 0}, white), 1, 1e-9) << "clear text is the background";
  // Text that reads already is kept; a light blue on a pale blue goes darker, a dark one on a
  // dark grey lighter, each only as far as it must.
  const Colour link{0, 155 / 255.0f, 1, 1};
  EXPECT_EQ(readable_text(black, white), black);
  struct Case {
    Colour text;
    Colour background;
    bool darker;
  };
  // The last row starts with no contrast at all and could go either way. On that grey, black
  // reaches about 5.3 and white only about 4.0, so it has to go darker.
  const Case cases[] = {
      {link, {0.75f, 0.85f, 0.98f, 1}, true},
      {{0.15f, 0.3f, 0.55f, 1}, {0.15f, 0.2f, 0.3f, 1}, false},
      {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, true},
  };
  for (const Case& c : cases) {
    const Colour shown = readable_text(c.text, c.background);
    EXPECT_GE(contrast_ratio(shown, c.background), kBodyTextContrast);
    EXPECT_EQ(relative_luminance(shown) < relative_luminance(c.text), c.darker);
    // One step (1/64) less of the same mix would not read.
    const Colour extreme = c.darker ? black : white;
    // The inverse of a linear mix: how far a channel has moved from its start towards the extreme.
    // Green is used because it differs from the extreme in all three rows; the red of `link` is 0,
    // as is black's, and would divide zero by zero.
    auto share = [&](float channel, float from, float to) {
      return (channel - from) / (to - from);
    };
    const float used = share(shown.g, c.text.g, extreme.g);
    const float less = used - 1.0f / 64;
    // The same mix rebuilt in all channels with the smaller share, to be tested against the limit
    // the result had to reach.
    const Colour weaker{c.text.r + (extreme.r - c.text.r) * less,
                        c.text.g + (extreme.g - c.text.g) * less,
                        c.text.b + (extreme.b - c.text.b) * less, 1};
    EXPECT_LT(contrast_ratio(weaker, c.background), kBodyTextContrast);
  }
}

}  // namespace
}  // namespace zarovadav2::app
