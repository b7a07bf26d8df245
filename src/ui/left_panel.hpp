#pragma once

// The body of the main window's left panel: the folder rows, the tree toolbar, the search bar,
// the presets, the token line, the prompt editor and the Generate row, a separator, then the
// file tree, the scanning row or the placeholder. It keeps nothing between frames besides the
// list of visible rows, rebuilt only when the tree, its expanded flags or the search change.
// Window thread only.

#include <cstddef>
#include <functional>

#include "app/state.hpp"
#include "ui/tree_view.hpp"

namespace zarovadav2::ui {

// Starts loading the preview of a node, called when a click in the frame chose another node;
// `app::start_preview_load` unless a test sets its own (null: nothing loads).
using PreviewLoader = std::function<void(app::AppState&, std::size_t)>;
void set_preview_loader(PreviewLoader loader);

// The rows of the tree below the root that the search shows, in display order; rebuilt only
// when the tree's revision, size or the query change.
const VisibleRows& visible_rows(const app::AppState& app);

// The preset buttons' sizes at a UI scale in percent: font 13 x s within 12..18, width 96 x s
// within 88..160, height max(1.08 x the interactive height, 26); s is the scale within 85..150 %.
struct PresetButtonSize {
  float font = 0;
  float width = 0;
  float height = 0;
};
PresetButtonSize preset_button_size(int ui_scale_percent, float interact_height);

// Appends a preset's text to the prompt: trimmed, after a blank line when the trimmed prompt is
// non-empty; an all-blank text changes nothing.
void append_preset_text(std::string& prompt, std::string_view text);

// The prompt editor's height: 0.3 x the available height within 80..120 points.
float prompt_editor_height(float available_height);

}  // namespace zarovadav2::ui
