#include "ui/window_context.hpp"

namespace zarovadav2::ui {

WindowContext& window_context() {
  // Never destroyed: no static destructor runs at exit.
  static auto* context = new WindowContext();
  return *context;
}

}  // namespace zarovadav2::ui
