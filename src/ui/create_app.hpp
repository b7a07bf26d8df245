#pragma once

// The application created inside the window: the fonts, the state, its appearance and its logo
// texture. Window thread.

#include <filesystem>
#include <memory>

#include "app/state.hpp"

namespace zarovadav2::ui {

// The application creation inside the window, in order: the icon fonts registered (the atlas is
// built before the first frame, at the scale the settings give), then the state's creation with
// the appearance applied to ImGui's style and the logo "zarovadav2.png" of `assets_folder`
// uploaded as a texture (none when it cannot be read or decoded). Window thread, inside a live
// ImGui context.
std::unique_ptr<app::AppState> create_app(app::AppInputs inputs,
                                          const std::filesystem::path& assets_folder);

}  // namespace zarovadav2::ui
