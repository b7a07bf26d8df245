#pragma once

// The plain widgets every window draws, each recorded for the harness. Labels may carry an ImGui
// id after "##"; the record keeps the visible part.

#include <string_view>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

void label(std::string_view text);
// A label in the middle of the space left in the window, across and down.
void label_in_middle(std::string_view text);
void coloured_label(std::string_view text, const ImVec4& colour);
// The theme's strong and weak (dimmed) text colours.
void strong_label(std::string_view text);
void weak_label(std::string_view text);
// The Small text size in the weak colour: short notes beside a widget or in a line of figures.
void small_note(std::string_view text);
// An explanatory note: the Small text size in the weak colour (or `colour`), wrapped at the right
// edge of the space it is drawn in (a table cell's, a window's), so it is read whole however
// narrow that is.
void note(std::string_view text);
void note(std::string_view text, const ImVec4& colour);
// Wraps the next text where the display's right edge would be, less the window's padding, if the
// window spanned the display: centred windows that take their content's size are never wider
// than the display, so a longer line wraps there. Pop with ImGui::PopTextWrapPos.
void push_display_wrap();
// The Small text size in the normal colour, and in the strong colour (table cells and heads).
void small_label(std::string_view text);
void small_strong_label(std::string_view text);
// A plain label in the Monospace text style (code and layout examples).
void monospace_label(std::string_view text);
void heading(std::string_view text);
// A plain label in `font` (the large icon of the About window).
void glyph_label(std::string_view text, ImFont* font);
// A normal button; true on the frame it is clicked.
bool button(std::string_view text);
// A button that is drawn greyed out and does nothing while `enabled` is false.
bool button(std::string_view text, bool enabled);
// Body text size, no vertical padding, not raised to the widget height.
bool small_button(std::string_view text);
void separator();
// An empty vertical gap of `points` on top of the normal item spacing.
void space(float points);
// The hover text of the last item.
void hover_text(std::string_view text);

}  // namespace zarovadav2::ui::widgets
