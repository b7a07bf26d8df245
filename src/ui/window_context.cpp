#include "ui/window_context.hpp"

namespace zarovadav2::ui {

WindowContext& window_context() {
  // Never destroyed: no static destructor runs at exit.
  static auto* context = new WindowContext();
  return *context;
}

void request_layout_frame() {
  window_context().layout_frame_requested = true;
}

}  // namespace zarovadav2::ui
