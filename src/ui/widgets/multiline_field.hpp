#pragma once

// A multi-line text field that shows a weak hint while it is empty and not being edited (ImGui
// offers hints on single-line fields only).

#include <string>
#include <string_view>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

// True when the text changed this frame. `size` as ImGui takes it (0: the default).
bool multiline_field(std::string_view id, std::string& text, std::string_view hint, ImVec2 size);

}  // namespace zarovadav2::ui::widgets
