#pragma once

// A texture of the window's renderer: its id and size in pixels. The window makes it and hands it
// out behind a shared_ptr whose deleter releases the GPU side; the model only holds it.

namespace zarovadav2::app {

struct ToolkitTexture {
  unsigned int id = 0;  // 0 in the headless harness, which has no GL context
  int width = 0;
  int height = 0;
};

}  // namespace zarovadav2::app
