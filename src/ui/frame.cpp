/*
 * Draws one frame from the application state and the window context. The four panels come first,
 * with one PanelArea passed through them in turn, then the extra windows that the state asks for.
 * A window's title-bar button clears only a local bool; the state behind it is changed after the
 * window has ended. The panel width is the one value written back to the window context here.
 */
#include "ui/frame.hpp"

#include <algorithm>

#include "app/window_flags.hpp"
#include "ui/bodies.hpp"
#include "ui/dialogs/about_window.hpp"
#include "ui/status_bar.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/panels.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/texture.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

constexpr float kLogoMaxWidth = 180;
const ImVec2 kLogoOffset(18, 34);  // left and up from the window's bottom-right corner

// Read from the context on each call, so the bars follow a new UI scale at the next frame.
float row_height() {
  return window_context().scale.interact_height;
}

void draw_hidden_panel_note() {
  widgets::label_in_middle("Preview panel hidden (View > Show Preview Panel or F9)");
}

void draw_panels(app::AppState& app) {
  widgets::PanelArea area = widgets::full_panel_area();
  widgets::begin_top_panel("##top_panel", area, row_height());
  MenuBar(app);
  widgets::end_panel();

  widgets::begin_bottom_panel("##bottom_panel", area, status_panel_height(app, row_height()));
  StatusMessage(app);
  widgets::end_panel();

  // The panel's widths are points of UI size 100 %: its labels grow with the UI size, so does it.
  WindowContext& context = window_context();
  const float scale = context.scale.factor;
  // The stored width is unscaled: with 300 stored and a factor of 1.5 the panel starts at 450, and
  // if the panel changes that to 480, 320 is stored.
  float width = context.left_panel_width.value_or(kLeftPanelDefaultWidth) * scale;
  const float before = width;
  widgets::begin_left_panel("##left_panel", area, width, kLeftPanelMinWidth * scale,
                            kLeftPanelMaxWidth * scale);
  // An unset width stays unset until the panel changes it, so the default goes on applying. Once
  // set, it is written back on each frame, which also keeps a value the panel has limited.
  if (context.left_panel_width || width != before)
    context.left_panel_width = width / scale;
  LeftPanel(app);
  widgets::end_panel();

  widgets::begin_central_panel("##central_panel", area);
  if (app.show_preview_panel)
    show_preview_panel(app);
  else
    draw_hidden_panel_note();
  widgets::end_panel();
}

// A window that closes by clearing its flag when its title-bar button cleared the local flag.
template <typename Body>
void draw_window(ExtraWindow which, bool& flag, Body&& body) {
  // Starts true on each frame, and the flag is written only when this turned false. A body that
  // clears the flag itself, as the About window can through its reference, is therefore not
  // overruled.
  bool open = true;
  if (widgets::begin_extra_window(window_settings(which), &open))
    body();
  // Called whatever begin_extra_window returned; only the body depends on that result.
  widgets::end_extra_window();
  if (!open)
    flag = false;
}

void draw_logo(const app::ToolkitTexture& logo) {
  // A zero width would make logo_size divide by zero.
  if (logo.width <= 0 || logo.height <= 0)
    return;
  const ImVec2 size = logo_size(logo.width, logo.height);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The image is placed from its bottom-right corner. On a 1280 by 720 display a 360 by 180
  // texture is drawn 180 by 90, from (1082, 596) to (1262, 686).
  const ImVec2 max(display.x - kLogoOffset.x, display.y - kLogoOffset.y);
  const ImVec2 min(max.x - size.x, max.y - size.y);
  // The foreground layer paints over panels and windows and takes no input.
  ImGui::GetForegroundDrawList()->AddImage(widgets::imgui_id(logo), min, max);
  // An image added to a draw list is no ImGui item, so its rectangle is recorded here explicitly.
  widgets::record_rect(widgets::WidgetKind::Image, "logo", min, max);
}

void draw_extra_windows(app::AppState& app) {
  // Preferences and Options do not go through draw_window, because closing them must drop a draft
  // as well as clear a flag.
  if (app.show_preferences) {
    bool open = true;
    if (widgets::begin_extra_window(window_settings(ExtraWindow::Preferences), &open))
      dialogs::PreferencesBody(app);
    widgets::end_extra_window();
    // A title-bar close is Cancel: the draft goes.
    if (!open) {
      app.show_preferences = false;
      app.preferences_draft.reset();
    }
  }
  // This call, not the flag alone, decides whether the window is drawn, and it runs on every
  // frame, also while the window is closed.
  if (app::prepare_options_draft(app)) {
    bool open = true;
    if (widgets::begin_extra_window(window_settings(ExtraWindow::Options), &open))
      dialogs::OptionsBody(app);
    widgets::end_extra_window();
    if (!open) {
      app.show_options_window = false;
      app.options_draft.reset();
    }
  }
  if (app.show_output_window)
    draw_window(ExtraWindow::Output, app.show_output_window,
                [&] { dialogs::GeneratedOutputPanel(app); });
  if (app.show_findings_window)
    draw_window(ExtraWindow::Findings, app.show_findings_window,
                [&] { dialogs::SecretFindingsWindow(app); });
  if (app.app_icon)
    draw_logo(*app.app_icon);
  if (app.show_about)
    draw_window(ExtraWindow::About, app.show_about, [&] { dialogs::AboutWindow(app.show_about); });
  if (app.show_shortcuts)
    draw_window(ExtraWindow::Shortcuts, app.show_shortcuts, [&] { dialogs::ShortcutsBody(app); });
  if (app.show_add_preset)
    draw_window(ExtraWindow::AddPreset, app.show_add_preset, [&] { dialogs::AddPresetBody(app); });
  if (app::delete_preset_shown(app))
    draw_window(ExtraWindow::DeletePreset, app.show_delete_preset,
                [&] { dialogs::DeletePresetBody(app); });
  // Comes after both preset windows, so a close made in this frame is already visible in the
  // flags.
  app::reset_closed_preset_windows(app);
}

}  // namespace

// Rows must stand in the order of ExtraWindow, since the enum value is the index. A swapped row
// still compiles and gives a window another one's title and size.
const std::array<widgets::WindowSettings, 8> kWindowSettings = {{
    {"Preferences", ImVec2(0, 0), 0, false, false, true},
    {"Generate Context Options", ImVec2(560, 540), 460, true, false, true},
    // The two result windows often open together: the output at the top left, the findings at
    // the top right, a title bar lower, so neither hides the other's title bar.
    {"Generated Context Output", ImVec2(760, 560), 480, true, true, false, ImVec2(0, 0),
     ImVec2(60, 60)},
    {"Secret Findings", ImVec2(760, 520), 500, true, true, false, ImVec2(1, 0), ImVec2(60, 96)},
    {"About Parcelon Zidi", ImVec2(0, 0), 0, false, false, true},
    {"Keyboard Shortcuts", ImVec2(0, 0), 0, true, true, true},
    {"Add New Preset", ImVec2(400, 300), 0, true, false, true},
    {"Delete Preset", ImVec2(0, 0), 0, false, false, true},
}};

const widgets::WindowSettings& window_settings(ExtraWindow window) {
  return kWindowSettings[static_cast<std::size_t>(window)];
}

// Narrow textures are not enlarged: 360 by 180 becomes 180 by 90, while 90 by 60 stays as it is.
// The width must not be zero.
ImVec2 logo_size(int texture_width, int texture_height) {
  const float width = std::min(static_cast<float>(texture_width), kLogoMaxWidth);
  return ImVec2(width,
                static_cast<float>(texture_height) * width / static_cast<float>(texture_width));
}

void draw_ui(app::AppState& app) {
  draw_panels(app);
  draw_extra_windows(app);
}

}  // namespace zarovadav2::ui
