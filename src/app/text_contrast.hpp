#pragma once

// How well a text colour reads on its background, by the WCAG 2 contrast ratio, and the nearest
// colour that reads well enough. Pure functions on straight-alpha colours, channels 0 to 1.

namespace zarovadav2::app {

struct Colour {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  bool operator==(const Colour&) const = default;
};

// The ratio body text should reach (WCAG 2, level AA).
inline constexpr double kBodyTextContrast = 4.5;

// `top` painted over the opaque `bottom`: an opaque colour.
Colour over(const Colour& top, const Colour& bottom);

// The relative luminance of an opaque colour (sRGB channels linearised), 0 to 1.
double relative_luminance(const Colour& colour);

// (L1 + 0.05) / (L2 + 0.05) with the lighter colour's luminance on top: 1 to 21. `text` is
// painted over the opaque `background` first.
double contrast_ratio(const Colour& text, const Colour& background);

// `text` when it reaches `minimum` on the opaque `background`; else `text` mixed towards black or
// towards white, whichever needs the smaller share, by the least share (in 1/64 steps) that
// reaches it. Any opaque background reaches 4.58 with black or white, so the result reads at
// `minimum` up to that figure. Opaque.
Colour readable_text(const Colour& text, const Colour& background,
                     double minimum = kBodyTextContrast);

}  // namespace zarovadav2::app
