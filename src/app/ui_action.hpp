#pragma once

#include <filesystem>
#include <variant>

namespace zarovadav2::app {

// One queued user request, carried out after the frame is drawn.
struct UiAction {
  struct StartScan {
    std::filesystem::path folder;
  };
  struct CancelScan {};

  std::variant<StartScan, CancelScan> payload;
};

}  // namespace zarovadav2::app
