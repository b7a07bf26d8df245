#pragma once

// The appearance operations on the window's style: the theme's colour scheme, the contrast
// adjustment through the colour table below, and the UI scale's sizes. Window thread only.

#include <string_view>

#include <imgui.h>

#include "app/appearance.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {

// Which group of the contrast adjustment a style colour belongs to.
enum class ColourGroup { Foreground, Background };

// One row of the colour table: a colour of the colour scheme, the ImGuiCol that carries it (or
// one of our own fields), and its group.
struct ColourSlot {
  std::string_view scheme_colour;
  ImGuiCol imgui_colour;    // -1: the colour is `own`
  ImVec4 OwnColours::*own;  // set when imgui_colour is -1
  ColourGroup group;
};

// Every colour contrast touches; ImGuiCol values not listed keep ImGui's values.
const ColourSlot* colour_table(std::size_t& count);

// "dark", "light", else the desktop's preference (the portal's color-scheme; light when it does
// not answer). Replaces the whole colour scheme, so an earlier contrast adjustment is gone.
void apply_theme(std::string_view theme);

// The contrast adjustment on every colour of the table.
void apply_contrast(float factor);

// Sets the text sizes, the button padding and the widget height for `factor`; the fonts are
// rebuilt before the next frame.
void apply_ui_scale(float factor);

// The three in the creation's order, from the settings.
void apply_appearance(const records::AppConfig& config);

}  // namespace zarovadav2::ui
