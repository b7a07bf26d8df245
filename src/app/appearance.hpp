#pragma once

// The appearance settings turned into numbers the window's style takes: the theme choice, the
// contrast adjustment of the colour scheme and the sizes of the UI scale. Pure functions; the
// window applies them to its toolkit style (src/ui/appearance_style). Log target
// `zarovadav2::app::helpers`.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "records/config.hpp"

namespace zarovadav2::app {

// One colour as four 8-bit channels, colour channels premultiplied by alpha.
struct Rgba8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  bool operator==(const Rgba8&) const = default;
};

// The colours that contrast touches, in their two groups, and the scheme's dark-mode flag.
// Which style colour sits in which group is the window's mapping table.
struct ContrastColours {
  bool dark_mode = false;
  std::vector<Rgba8*> foreground;
  std::vector<Rgba8*> background;
};

// Pushes the colours away from (factor above 1) or towards (below 1) the background. The factor
// is clamped to 0.8..1.4; within 1.1920929e-7 of 1 nothing changes. Calls compound.
void apply_contrast(ContrastColours colours, float factor);

// The answer of the operating system's theme query.
enum class SystemTheme { Dark, Light, NoPreference, Failed };
enum class ThemeChoice { Dark, Light };

// "dark" and "light" (exact) choose directly; any other text asks `query` and takes dark only
// for a definite dark answer. Logs "Setting application theme to: {}" and, when asked,
// "System theme detected: Dark" or "System theme detected: Light (or default)".
ThemeChoice choose_theme(std::string_view theme, const std::function<SystemTheme()>& query);

// The sizes of one UI scale; set, never multiplied, so repeated calls do not compound.
struct ScaleValues {
  float small = 11;
  float body = 14;
  float button = 14;
  float heading = 18;
  float monospace = 13;
  float button_padding_x = 8;
  float button_padding_y = 4;
  float interact_height = 22;  // minimum height of interactive widgets
  float factor = 1;
};

// The factor is clamped to 0.85..1.5 first.
ScaleValues ui_scale_values(float factor);

// The factors the creation and Preferences hand over: the stored percentage clamped (contrast
// 80..140, scale 85..150) and divided by 100. The stored values stay as they are.
float contrast_factor(const records::AppConfig& config);
float scale_factor(const records::AppConfig& config);

}  // namespace zarovadav2::app
