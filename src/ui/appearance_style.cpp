/*
 * Turns the settings' theme, contrast and UI scale into the colours and sizes the window draws
 * with. The theme rewrites ImGui's palette and the colours kept in the window context. Contrast
 * then reads each row of the colour table from those two places, adjusts the whole set and writes
 * it back. It starts from whatever colours are in place, so a second call without a theme in
 * between adjusts colours that are already adjusted. The scale works on text sizes and padding
 * only, and leaves a mark that the fonts must be rebuilt.
 */
#include "ui/appearance_style.hpp"

#include <algorithm>
#include <cmath>

#include "platform/theme_query.hpp"
#include "ui/label_colours.hpp"

namespace zarovadav2::ui {
namespace {

using G = ColourGroup;

// Scheme colours with no ImGuiCol counterpart by name map to our own fields. Widget states:
// non-interactive (labels, separators), inactive, hovered, active, open (expanded headers).
const ColourSlot kTable[] = {
    {"widgets.noninteractive.fg_stroke", ImGuiCol_Text, nullptr, G::Foreground},
    {"widgets.noninteractive.fg_stroke (weak text)", -1, &OwnColours::weak_text, G::Foreground},
    {"widgets.noninteractive.fg_stroke (weak text)", ImGuiCol_TextDisabled, nullptr, G::Foreground},
    {"widgets.noninteractive.bg_stroke", ImGuiCol_Separator, nullptr, G::Foreground},
    {"widgets.noninteractive.bg_stroke", ImGuiCol_TableBorderStrong, nullptr, G::Foreground},
    {"widgets.noninteractive.bg_stroke", ImGuiCol_TableBorderLight, nullptr, G::Foreground},
    {"widgets.inactive.bg_stroke", ImGuiCol_ResizeGrip, nullptr, G::Foreground},
    {"widgets.hovered.bg_stroke", ImGuiCol_SeparatorHovered, nullptr, G::Foreground},
    {"widgets.hovered.bg_stroke", ImGuiCol_ResizeGripHovered, nullptr, G::Foreground},
    {"widgets.active.fg_stroke (strong text)", -1, &OwnColours::strong_text, G::Foreground},
    {"widgets.active.bg_stroke", ImGuiCol_SeparatorActive, nullptr, G::Foreground},
    {"widgets.active.bg_stroke", ImGuiCol_ResizeGripActive, nullptr, G::Foreground},
    {"selection.stroke", ImGuiCol_CheckMark, nullptr, G::Foreground},
    {"selection.stroke", ImGuiCol_SliderGrabActive, nullptr, G::Foreground},
    {"selection.stroke", ImGuiCol_NavHighlight, nullptr, G::Foreground},
    {"hyperlink_color", -1, &OwnColours::hyperlink, G::Foreground},
    {"warn_fg_color", -1, &OwnColours::warning, G::Foreground},
    {"error_fg_color", -1, &OwnColours::error, G::Foreground},
    {"window_stroke", ImGuiCol_Border, nullptr, G::Foreground},
    {"widgets.noninteractive.bg_fill", ImGuiCol_TableHeaderBg, nullptr, G::Background},
    {"widgets.noninteractive.weak_bg_fill", ImGuiCol_TitleBg, nullptr, G::Background},
    {"widgets.inactive.bg_fill", ImGuiCol_FrameBg, nullptr, G::Background},
    {"widgets.inactive.weak_bg_fill", ImGuiCol_Button, nullptr, G::Background},
    {"widgets.inactive.weak_bg_fill", ImGuiCol_ScrollbarGrab, nullptr, G::Background},
    {"widgets.inactive.weak_bg_fill", ImGuiCol_SliderGrab, nullptr, G::Background},
    {"widgets.inactive.weak_bg_fill", ImGuiCol_Tab, nullptr, G::Background},
    {"widgets.hovered.bg_fill", ImGuiCol_FrameBgHovered, nullptr, G::Background},
    {"widgets.hovered.weak_bg_fill", ImGuiCol_ButtonHovered, nullptr, G::Background},
    {"widgets.hovered.weak_bg_fill", ImGuiCol_HeaderHovered, nullptr, G::Background},
    {"widgets.hovered.weak_bg_fill", ImGuiCol_ScrollbarGrabHovered, nullptr, G::Background},
    {"widgets.hovered.weak_bg_fill", ImGuiCol_TabHovered, nullptr, G::Background},
    {"widgets.active.bg_fill", ImGuiCol_FrameBgActive, nullptr, G::Background},
    {"widgets.active.weak_bg_fill", ImGuiCol_ButtonActive, nullptr, G::Background},
    {"widgets.active.weak_bg_fill", ImGuiCol_HeaderActive, nullptr, G::Background},
    {"widgets.active.weak_bg_fill", ImGuiCol_ScrollbarGrabActive, nullptr, G::Background},
    {"widgets.active.weak_bg_fill", ImGuiCol_TabActive, nullptr, G::Background},
    {"widgets.open.bg_fill", ImGuiCol_TitleBgActive, nullptr, G::Background},
    {"widgets.open.weak_bg_fill", ImGuiCol_Header, nullptr, G::Background},
    {"widgets.open.weak_bg_fill", ImGuiCol_TabUnfocusedActive, nullptr, G::Background},
    {"selection.bg_fill", ImGuiCol_TextSelectedBg, nullptr, G::Background},
    {"faint_bg_color", -1, &OwnColours::faint_bg, G::Background},
    {"faint_bg_color", ImGuiCol_TableRowBgAlt, nullptr, G::Background},
    {"extreme_bg_color", -1, &OwnColours::extreme_bg, G::Background},
    {"extreme_bg_color", ImGuiCol_ScrollbarBg, nullptr, G::Background},
    {"code_bg_color", -1, &OwnColours::code_bg, G::Background},
    {"window_fill", ImGuiCol_WindowBg, nullptr, G::Background},
    {"window_fill", ImGuiCol_PopupBg, nullptr, G::Background},
    {"window_fill", ImGuiCol_TitleBgCollapsed, nullptr, G::Background},
    {"panel_fill", -1, &OwnColours::panel_fill, G::Background},
    {"panel_fill", ImGuiCol_MenuBarBg, nullptr, G::Background},
};

// Channels, alpha included, are given from 0 to 255 and stored from 0 to 1: 64 becomes about
// 0.251. Alpha is opaque unless given.
ImVec4 rgb(float r, float g, float b, float a = 255) {
  return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Our own fields for a freshly set scheme, chosen to sit with ImGui's colours of that scheme.
OwnColours own_colours(bool dark, const ImGuiStyle& style) {
  // `style` must already hold the new scheme, because the weak text colour is copied from its
  // disabled-text colour.
  OwnColours own{};
  if (dark) {
    own.strong_text = rgb(255, 255, 255);
    own.weak_text = style.Colors[ImGuiCol_TextDisabled];
    own.hyperlink = rgb(90, 170, 255);
    own.warning = rgb(255, 143, 0);
    own.error = rgb(255, 0, 0);
    // With alpha 0 the colour is fully transparent, and the 5s are lost as soon as apply_contrast
    // premultiplies them to zero.
    own.faint_bg = rgb(5, 5, 5, 0);
    own.extreme_bg = rgb(10, 10, 10);
    own.code_bg = rgb(64, 64, 64);
    own.panel_fill = rgb(27, 27, 27);
  } else {
    own.strong_text = rgb(0, 0, 0);
    own.weak_text = style.Colors[ImGuiCol_TextDisabled];
    own.hyperlink = rgb(0, 155, 255);
    own.warning = rgb(255, 100, 0);
    own.error = rgb(255, 0, 0);
    own.faint_bg = rgb(5, 5, 5, 0);
    own.extreme_bg = rgb(255, 255, 255);
    own.code_bg = rgb(230, 230, 230);
    own.panel_fill = rgb(248, 248, 248);
  }
  return own;
}

// ImGui keeps straight alpha in floats; the adjustment works on premultiplied 8-bit channels.
app::Rgba8 to_premultiplied(const ImVec4& colour) {
  // The cast truncates, so adding 0.5 first rounds to the nearest step: 0.5 gives 128. The clamp
  // keeps 1.0, which comes to 255.5, and anything beyond it within what a byte can hold.
  auto channel = [](float value) {
    return static_cast<std::uint8_t>(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
  };
  // Alpha is multiplied in before rounding, so white at alpha 0.5 becomes 128 in all four
  // channels.
  return {channel(colour.x * colour.w), channel(colour.y * colour.w), channel(colour.z * colour.w),
          channel(colour.w)};
}

ImVec4 from_premultiplied(const app::Rgba8& colour) {
  // A fully transparent colour has no channels left to recover, and dividing by its alpha would
  // divide by zero.
  if (colour.a == 0)
    return ImVec4(0, 0, 0, 0);
  const float alpha = colour.a / 255.0f;
  // Divides the alpha back out: 128 at alpha 128 returns to 1.0. The limit matters when a channel
  // is larger than its alpha; 200 at alpha 100 would otherwise give 2.0.
  auto channel = [alpha](std::uint8_t value) { return std::min(1.0f, value / 255.0f / alpha); };
  return ImVec4(channel(colour.r), channel(colour.g), channel(colour.b), alpha);
}

ImVec4& slot_colour(const ColourSlot& slot, ImGuiStyle& style, OwnColours& own) {
  // Returns a reference so that apply_contrast can both read and write a colour through it. A row
  // with -1 must name one of our own fields, since the member pointer is followed without a check.
  return slot.imgui_colour >= 0 ? style.Colors[slot.imgui_colour] : own.*(slot.own);
}

app::SystemTheme system_theme() {
  std::optional<platform::ColourSchemePreference> answer = platform::query_colour_scheme();
  // No answer at all is reported as Failed and kept apart from a desktop that answers without a
  // preference; choose_theme receives the two as different values.
  if (!answer)
    return app::SystemTheme::Failed;
  switch (*answer) {
    case platform::ColourSchemePreference::Dark:
      return app::SystemTheme::Dark;
    case platform::ColourSchemePreference::Light:
      return app::SystemTheme::Light;
    case platform::ColourSchemePreference::NoPreference:
      return app::SystemTheme::NoPreference;
  }
  // Reached only for a value outside the three cases above.
  return app::SystemTheme::Failed;
}

}  // namespace

const ColourSlot* colour_table(std::size_t& count) {
  // Counts rows, not distinct scheme colours: the weak text colour, for one, has two rows. The
  // table is static, so the returned pointer stays valid.
  count = std::size(kTable);
  return kTable;
}

void apply_theme(std::string_view theme) {
  // system_theme is passed as a function, not called here, so choose_theme decides whether the
  // desktop is asked.
  const bool dark = app::choose_theme(theme, system_theme) == app::ThemeChoice::Dark;
  ImGuiStyle& style = ImGui::GetStyle();
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  WindowContext& context = window_context();
  context.dark_mode = dark;
  // Must follow the StyleColors call above, which sets the disabled-text colour that own_colours
  // copies.
  context.colours = own_colours(dark, style);
  // Factor 1 goes with the unadjusted scheme; apply_contrast refreshes the label colours again
  // with its own factor.
  refresh_label_colours(1.0f);
}

void apply_contrast(float factor) {
  ImGuiStyle& style = ImGui::GetStyle();
  WindowContext& context = window_context();
  // Works on 8-bit copies in table order. Whatever the factor, each colour makes the trip to 8
  // bits and back, so it ends up rounded to those steps.
  std::vector<app::Rgba8> colours;
  colours.reserve(std::size(kTable));
  for (const ColourSlot& slot : kTable)
    colours.push_back(to_premultiplied(slot_colour(slot, style, context.colours)));
  app::ContrastColours groups;
  groups.dark_mode = context.dark_mode;
  // The groups hold pointers into `colours`, so the vector must not grow or be reassigned from
  // here until the results are written back.
  for (std::size_t i = 0; i < colours.size(); ++i)
    (kTable[i].group == G::Foreground ? groups.foreground : groups.background)
        .push_back(&colours[i]);
  // Only the lists of pointers are moved away. The adjusted values arrive in `colours` through
  // those pointers.
  app::apply_contrast(std::move(groups), factor);
  // Position i is the same table row as in the loop that filled `colours`, so each result returns
  // to the place it was read from.
  for (std::size_t i = 0; i < colours.size(); ++i)
    slot_colour(kTable[i], style, context.colours) = from_premultiplied(colours[i]);
  refresh_label_colours(factor);
}

void apply_ui_scale(float factor) {
  WindowContext& context = window_context();
  // The sizes come from `factor` alone and replace the old ones, so repeated calls do not multiply
  // up.
  context.scale = app::ui_scale_values(factor);
  ImGuiStyle& style = ImGui::GetStyle();
  // With the body text at 14 x f, this padding makes a frame exactly 22 x f high.
  style.FramePadding = ImVec2(context.scale.button_padding_x, context.scale.button_padding_y);
  // Padding takes effect at once, but text keeps its old size until the fonts are rebuilt, which
  // this flag asks for.
  context.fonts_stale = true;
}

void apply_appearance(const records::AppConfig& config) {
  // The theme must come before the contrast, because it replaces the palette and would wipe out
  // the adjustment. The scale touches no colours.
  apply_theme(config.theme);
  apply_contrast(app::contrast_factor(config));
  apply_ui_scale(app::scale_factor(config));
}

}  // namespace zarovadav2::ui
