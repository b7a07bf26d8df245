/*
 * Computes theme, contrast and scale values from the settings. Stored percentages become factors
 * through contrast_factor and scale_factor, which then feed apply_contrast and ui_scale_values.
 * Contrast edits the caller's colours in place by mixing them towards white, black or grey, while
 * the scale and theme functions return fresh values.
 */
#include "app/appearance.hpp"

#include <algorithm>
#include <cmath>

#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

// The theme's lines have always been the window helpers' (users filter them by that target), so
// this file logs under it rather than under zarovadav2::app::appearance.
constexpr support::log::Logger kHelpersLog("zarovadav2::app::helpers");

constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kMutedGrey{160, 160, 160, 255};

// Adding 0.5 before the truncating cast rounds to nearest: 100 towards 255 at k 0.65 gives 200.75,
// stored as 201. The clamp keeps 255 + 0.5 from leaving the byte range.
std::uint8_t mix_channel(std::uint8_t channel, std::uint8_t target, float k) {
  const float mixed = static_cast<float>(channel) * (1.0f - k) + static_cast<float>(target) * k;
  return static_cast<std::uint8_t>(std::clamp(mixed + 0.5f, 0.0f, 255.0f));
}

// Alpha is mixed with the same k as the colour channels, so premultiplied channels stay no larger
// than alpha. Pointers must be valid, and a colour listed twice is mixed twice.
void mix_all(const std::vector<Rgba8*>& colours, Rgba8 target, float k) {
  for (Rgba8* colour : colours) {
    colour->r = mix_channel(colour->r, target.r, k);
    colour->g = mix_channel(colour->g, target.g, k);
    colour->b = mix_channel(colour->b, target.b, k);
    colour->a = mix_channel(colour->a, target.a, k);
  }
}

}  // namespace

void apply_contrast(ContrastColours colours, float factor) {
  const float f = std::min(std::max(factor, 0.8f), 1.4f);
  if (std::fabs(f - 1.0f) < 1.1920929e-7f)
    return;
  if (f > 1.0f) {
    // Maps 1..1.4 to 0..1. A factor of 1.2 gives t = 0.5, so the foreground moves 32.5% of the way
    // and the background 22.5% in the opposite direction.
    const float t = std::clamp((f - 1.0f) / 0.4f, 0.0f, 1.0f);
    mix_all(colours.foreground, colours.dark_mode ? kWhite : kBlack, 0.65f * t);
    mix_all(colours.background, colours.dark_mode ? kBlack : kWhite, 0.45f * t);
    return;
  }
  // The lower range is only 0.2 wide, hence the other divisor: 0.9 also gives t = 0.5, and both
  // groups move 22.5% towards the same grey.
  const float t = std::clamp((1.0f - f) / 0.2f, 0.0f, 1.0f);
  mix_all(colours.foreground, kMutedGrey, 0.45f * t);
  mix_all(colours.background, kMutedGrey, 0.45f * t);
}

ThemeChoice choose_theme(std::string_view theme, const std::function<SystemTheme()>& query) {
  kHelpersLog.info("Setting application theme to: {}", theme);
  if (theme == "dark")
    return ThemeChoice::Dark;
  if (theme == "light")
    return ThemeChoice::Light;
  // An empty `query` is allowed and counts as light, as do NoPreference and Failed.
  if (query && query() == SystemTheme::Dark) {
    kHelpersLog.info("System theme detected: Dark");
    return ThemeChoice::Dark;
  }
  kHelpersLog.info("System theme detected: Light (or default)");
  return ThemeChoice::Light;
}

ScaleValues ui_scale_values(float factor) {
  const float f = std::min(std::max(factor, 0.85f), 1.5f);
  ScaleValues values;
  // Holds the clamped factor, not the requested one: asking for 2 stores 1.5 and gives a body size
  // of 21.
  values.factor = f;
  values.small = 11 * f;
  values.body = 14 * f;
  values.button = 14 * f;
  values.heading = 18 * f;
  values.monospace = 13 * f;
  values.button_padding_x = 8 * f;
  values.button_padding_y = 4 * f;
  values.interact_height = 22 * f;
  return values;
}

// The limits match those in apply_contrast, so a stored 150 becomes 1.4 and passes through there
// unchanged.
float contrast_factor(const records::AppConfig& config) {
  return static_cast<float>(std::clamp<int>(config.ui_contrast_percent, 80, 140)) / 100.0f;
}

float scale_factor(const records::AppConfig& config) {
  return static_cast<float>(std::clamp<int>(config.ui_scale_percent, 85, 150)) / 100.0f;
}

}  // namespace zarovadav2::app
