#include "ui/label_colours.hpp"

#include <algorithm>
#include <utility>

#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

// The ratio asked at the lowest contrast, where the scheme is pulled furthest towards grey.
constexpr double kLowContrastMinimum = 3.0;
constexpr float kLowestContrast = 0.8f;
constexpr std::size_t kKnownColoursMax = 64;

ImVec4 imvec_of(const app::Colour& colour) {
  return ImVec4(colour.r, colour.g, colour.b, colour.a);
}

bool same(const ImVec4& a, const ImVec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// What the table keeps between frames: the scheme's backgrounds and minimum, and the colours
// already worked out for it (a handful: the theme's text colours and a few fixed ones).
struct LabelColours {
  std::vector<app::Colour> backgrounds;
  double minimum = app::kBodyTextContrast;
  std::vector<std::pair<ImVec4, ImVec4>> known;
};

LabelColours& label_colours() {
  static auto* colours = new LabelColours();
  return *colours;
}

// Mixing towards black or white only moves a colour further from the backgrounds on the far
// side, so a second pass over them settles it.
ImVec4 readable_on_every_background(const ImVec4& colour, const LabelColours& table) {
  app::Colour shown = colour_of(colour);
  bool changed = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (const app::Colour& background : table.backgrounds) {
      if (app::contrast_ratio(shown, background) >= table.minimum)
        continue;
      shown = app::readable_text(shown, background, table.minimum);
      changed = true;
    }
  }
  return changed ? imvec_of(shown) : colour;
}

}  // namespace

app::Colour colour_of(const ImVec4& colour) {
  return {colour.x, colour.y, colour.z, colour.w};
}

double label_contrast_minimum(float factor) {
  const float f = std::clamp(factor, kLowestContrast, 1.4f);
  if (f >= 1.0f)
    return app::kBodyTextContrast;
  const double share = (1.0 - f) / (1.0 - kLowestContrast);
  return app::kBodyTextContrast + (kLowContrastMinimum - app::kBodyTextContrast) * share;
}

std::vector<app::Colour> label_backgrounds() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const app::Colour panel =
      app::over(colour_of(window_context().colours.panel_fill), app::Colour{0, 0, 0, 1});
  const app::Colour bases[] = {
      panel,
      app::over(colour_of(style.Colors[ImGuiCol_WindowBg]), panel),
      app::over(colour_of(style.Colors[ImGuiCol_PopupBg]), panel),
  };
  std::vector<app::Colour> backgrounds;
  for (const app::Colour& base : bases) {
    backgrounds.push_back(base);
    backgrounds.push_back(app::over(colour_of(style.Colors[ImGuiCol_TableRowBg]), base));
    backgrounds.push_back(app::over(colour_of(style.Colors[ImGuiCol_TableRowBgAlt]), base));
  }
  return backgrounds;
}

void refresh_label_colours(float contrast_factor) {
  LabelColours& table = label_colours();
  table.backgrounds = label_backgrounds();
  table.minimum = label_contrast_minimum(contrast_factor);
  table.known.clear();
}

ImVec4 label_colour(const ImVec4& colour) {
  LabelColours& table = label_colours();
  for (const auto& [given, shown] : table.known) {
    if (same(given, colour))
      return shown;
  }
  const ImVec4 shown = readable_on_every_background(colour, table);
  // Colours come from a short list; a caller that made up new ones each frame must not grow it.
  if (table.known.size() >= kKnownColoursMax)
    table.known.clear();
  table.known.emplace_back(colour, shown);
  return shown;
}

ImVec4 label_text_colour() {
  return label_colour(ImGui::GetStyle().Colors[ImGuiCol_Text]);
}

}  // namespace zarovadav2::ui
