#pragma once

// The colours labels are drawn in. A label keeps its own colour (the theme's text, strong, weak,
// link and status colours, a note's yellow or red) when it reads well on every background a label
// of the window sits on: the panels' fill, the extra windows' and popups' fill over it, and a
// grid's striped rows over either. Otherwise it is drawn in the nearest colour that does. Body
// text reads at 4.5:1 from contrast 100 % up; contrast 80 % pulls every colour of the scheme
// towards grey and asks 3:1; in between the figure lies on a straight line. Window thread only.

#include <vector>

#include <imgui.h>

#include "app/text_contrast.hpp"

namespace zarovadav2::ui {

// An ImGui colour (straight alpha) as the contrast functions take it.
app::Colour colour_of(const ImVec4& colour);

// The ratio every label reaches at contrast `factor` (clamped to 0.8..1.4 as the style is).
double label_contrast_minimum(float factor);

// The backgrounds of the colour scheme in force, as described above.
std::vector<app::Colour> label_backgrounds();

// Takes the backgrounds and the minimum from the style in force; the theme and the contrast
// operations call it after changing the colours.
void refresh_label_colours(float contrast_factor);

// `colour`, or the nearest colour that reads on every label background at the minimum. Opaque
// when changed.
ImVec4 label_colour(const ImVec4& colour);

// ImGui's own text colour made readable, for the widgets ImGui draws (check boxes, selectables).
ImVec4 label_text_colour();

}  // namespace zarovadav2::ui
