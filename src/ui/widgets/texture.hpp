#pragma once

// Textures made from decoded pixels, on the window thread only: jobs hand over pixels, never GL
// calls. In the headless harness no GL context exists and textures get the id 0.

#include <cstdint>
#include <memory>

#include <imgui.h>

#include "app/toolkit_texture.hpp"
#include "preview/image/rgba_image.hpp"

namespace zarovadav2::ui::widgets {

// The texture as ImGui names it in a draw call.
inline ImTextureID imgui_id(const app::ToolkitTexture& texture) {
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.id));
}

// Whether textures go to the GPU (the runner sets it once its GL context is current).
void set_gpu_textures(bool on);

// Uploads the pixels (RGBA, linear filtering); the handle deletes the texture when dropped.
std::shared_ptr<app::ToolkitTexture> upload_texture(const preview::image::RgbaImage& image);
// The same from `width` x `height` RGBA pixels, rows from the top, straight alpha (the renderer
// blends with the source alpha, so the pixels go up as they are), `row_pixels` pixels from one
// row's start to the next (0: `width`), so a tile of a larger picture uploads in place.
std::shared_ptr<app::ToolkitTexture> upload_texture(const std::uint8_t* pixels, int width,
                                                    int height, int row_pixels = 0);

}  // namespace zarovadav2::ui::widgets
