/*
 * Measures how far text stands out from its background and finds a nearby colour that reaches a
 * wanted ratio. readable_text first flattens the text onto the background, then searches in fixed
 * steps towards black and towards white and takes the shorter way. The functions share no state.
 */
#include "app/text_contrast.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarovadav2::app {
namespace {

// A share of step/64 is exact in binary floating point, so the last step is exactly the extreme
// colour.
constexpr int kMixSteps = 64;

// Out-of-range channels are clamped first, so 1.2 counts as 1. Dark values use the straight
// segment and the rest the power curve: 0.5 gives about 0.214.
double linear(float channel) {
  const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Colour mix(const Colour& from, const Colour& to, float share) {
  auto channel = [share](float a, float b) { return a + (b - a) * share; };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), 1};
}

// The least step towards `extreme` at which `text` reads at `minimum`; absent when none does.
std::optional<int> steps_towards(const Colour& text, const Colour& extreme,
                                 const Colour& background, double minimum) {
  for (int step = 0; step <= kMixSteps; ++step) {
    const float share = static_cast<float>(step) / kMixSteps;
    if (contrast_ratio(mix(text, extreme, share), background) >= minimum)
      return step;
  }
  return std::nullopt;
}

}  // namespace

Colour over(const Colour& top, const Colour& bottom) {
  const float a = std::clamp(top.a, 0.0f, 1.0f);
  auto channel = [a](float t, float b) { return t * a + b * (1 - a); };
  return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b), 1};
}

double relative_luminance(const Colour& colour) {
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

// Fully transparent text takes on the background colour and scores 1; black on white gives 1.05 /
// 0.05 = 21.
double contrast_ratio(const Colour& text, const Colour& background) {
  const double first = relative_luminance(over(text, background));
  const double second = relative_luminance(background);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

Colour readable_text(const Colour& text, const Colour& background, double minimum) {
  const Colour painted = over(text, background);
  if (contrast_ratio(painted, background) >= minimum)
    return painted;
  const Colour black{0, 0, 0, 1};
  const Colour white{1, 1, 1, 1};
  const std::optional<int> to_black = steps_towards(painted, black, background, minimum);
  const std::optional<int> to_white = steps_towards(painted, white, background, minimum);
  if (!to_black && !to_white)
    return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
  // A tie goes to black. With 10 steps to black and 20 to white, the text moves 10/64 of the way
  // to black. When `darker` is false, to_white is set, because the return above took the case
  // where both are empty.
  const bool darker = to_black && (!to_white || *to_black <= *to_white);
  const int steps = darker ? *to_black : *to_white;
  return mix(painted, darker ? black : white, static_cast<float>(steps) / kMixSteps);
}

}  // namespace zarovadav2::app
