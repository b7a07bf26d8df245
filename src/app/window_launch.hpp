#pragma once

// What the program hands the GUI toolkit's runner to open the window (`WindowLaunch`: title,
// sizes, icon, the creation inputs), and the runner's type.

#include <functional>
#include <optional>
#include <string>

#include "app/state.hpp"
#include "preview/image/rgba_image.hpp"
#include "support/error.hpp"

namespace zarovadav2::app {

// Everything the native runner needs to open the window and create the application.
struct WindowLaunch {
  std::string title;  // the application name
  int width = 1200;   // inner size in points
  int height = 800;
  int min_width = 600;
  int min_height = 400;
  std::optional<preview::image::RgbaImage> icon;  // none: the window gets no icon of ours
  std::string application_id = "parcelon_fast";
  std::filesystem::path assets_folder;  // holds the logo "zarovadav2.png"
  AppInputs inputs;  // handed to the creation; the settings are loaded there again
  // Run once on the created state before the first frame; the program leaves it unset (tools
  // that open the window on a prepared state set it).
  std::function<void(AppState&)> after_creation;
};

// The GUI toolkit's runner: owns the main thread until the window closes. Its error message is
// the toolkit's own text.
using WindowRunner = std::function<support::Result<void>(WindowLaunch)>;

}  // namespace zarovadav2::app
