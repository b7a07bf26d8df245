#pragma once

// The texture of an image preview, made on the window thread from the pixels the preview job
// decoded (jobs never make GL calls). A large image goes up in tiles of `kTextureTile` pixels a
// side, a few each frame within `kUploadBudget` (at least one), so no frame stalls on a huge
// upload; the window is woken for the next frame until every tile is up, and tiles not yet up
// are left blank. The texture lives as long as the preview that holds it: replacing or dropping
// the preview releases it, on the window thread, the only thread that drops previews.
// Window thread only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include <imgui.h>

#include "preview/preview_result.hpp"
#include "ui/widgets/texture.hpp"

namespace zarovadav2::ui {

inline constexpr std::uint32_t kTextureTile = 256;
inline constexpr std::chrono::milliseconds kUploadBudget{8};

// The window's texture of an image preview, in tiles.
struct ImageTexture final : preview::PreviewTexture {
  struct Tile {
    std::shared_ptr<app::ToolkitTexture> texture;  // id 0 in the headless harness
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  ImageTexture();
  ~ImageTexture() override;
  ImageTexture(const ImageTexture&) = delete;
  ImageTexture& operator=(const ImageTexture&) = delete;

  bool complete() const { return tiles.size() == tile_count; }

  std::vector<Tile> tiles;  // made so far, row by row
  std::size_t tile_count = 0;
  std::shared_ptr<const preview::image::RgbaImage> pixels;  // kept until every tile is made
};

// The image's texture, its next tiles made from the pixels (which move into the texture on the
// first call and are dropped once every tile is up). Null when the image has neither.
const ImageTexture* preview_texture(preview::ImagePreview& image);

// Draws the tiles made so far over `size` points at the cursor, the whole image scaled to it.
void draw_preview_texture(const ImageTexture& texture, std::uint32_t width, std::uint32_t height,
                          ImVec2 size);

// Preview textures alive now (tests check that replaced previews release theirs).
std::size_t live_preview_textures();

}  // namespace zarovadav2::ui
