#pragma once

// The texture of an image preview, made on the window thread from the pixels the preview job
// decoded (jobs never make GL calls). It lives as long as the preview that holds it: replacing
// or dropping the preview releases it, on the window thread, the only thread that drops
// previews. Window thread only.

#include <cstddef>
#include <memory>

#include "preview/preview_result.hpp"
#include "ui/widgets/texture.hpp"

namespace zarovadav2::preview {

struct PreviewTexture {
  PreviewTexture();
  ~PreviewTexture();
  PreviewTexture(const PreviewTexture&) = delete;
  PreviewTexture& operator=(const PreviewTexture&) = delete;

  std::shared_ptr<app::ToolkitTexture> texture;  // id 0 in the headless harness
};

}  // namespace zarovadav2::preview

namespace zarovadav2::ui {

// The image's texture, made from its pixels on the first call (the pixels are then dropped: the
// texture holds them). Null when the image has neither pixels nor a texture.
const preview::PreviewTexture* preview_texture(preview::ImagePreview& image);

// Preview textures alive now (tests check that replaced previews release theirs).
std::size_t live_preview_textures();

}  // namespace zarovadav2::ui
