/*
 * Turns a decoded image into tiles of GPU texture over several frames and draws whichever tiles
 * exist. The first call of `preview_texture` moves the pixels into an `ImageTexture`; later ones
 * add tiles until the count is reached and the pixels are dropped. `draw_preview_texture` then
 * places the tiles over the drawn area.
 */
#include "ui/preview_texture.hpp"

#include <algorithm>
#include <atomic>

#include "app/window_wake.hpp"

namespace zarovadav2::ui {
namespace {

std::atomic<std::size_t> g_live{0};

// Rounds up: 600 pixels need (600 + 255) / 256 = 3 tiles, 512 need 2, and 0 need none.
std::size_t tiles_across(std::uint32_t side) {
  return (side + kTextureTile - 1) / kTextureTile;
}

void make_next_tile(ImageTexture& texture) {
  const preview::image::RgbaImage& image = *texture.pixels;
  const std::size_t across = tiles_across(image.width);
  const std::size_t index = texture.tiles.size();
  ImageTexture::Tile tile;
  // In a 600 x 300 image, three tiles across, index 4 lies at x 256, y 256 and is 256 wide and 300
  // - 256 = 44 high.
  tile.x = static_cast<std::uint32_t>(index % across) * kTextureTile;
  tile.y = static_cast<std::uint32_t>(index / across) * kTextureTile;
  tile.width = std::min(kTextureTile, image.width - tile.x);
  tile.height = std::min(kTextureTile, image.height - tile.y);
  tile.texture =
      widgets::upload_texture(image.pixel(tile.x, tile.y), static_cast<int>(tile.width),
                              static_cast<int>(tile.height), static_cast<int>(image.width));
  texture.tiles.push_back(std::move(tile));
}

}  // namespace

ImageTexture::ImageTexture() {
  ++g_live;
}

ImageTexture::~ImageTexture() {
  --g_live;
}

const ImageTexture* preview_texture(preview::ImagePreview& image) {
  if (!image.texture) {
    if (!image.pixels || image.pixels->width == 0 || image.pixels->height == 0)
      return nullptr;
    auto made = std::make_shared<ImageTexture>();
    // Counted before the pixels are moved out of the preview.
    made->tile_count = tiles_across(image.pixels->width) * tiles_across(image.pixels->height);
    made->pixels = std::move(image.pixels);
    image.texture = std::move(made);
  }
  // Only this file makes preview textures.
  auto& texture = static_cast<ImageTexture&>(*image.texture);
  const auto start = std::chrono::steady_clock::now();
  // Testing `complete()` first keeps a finished texture, whose pixels are gone, out of
  // `make_next_tile`; testing the time last lets one tile through however little time is left.
  do {
    if (texture.complete())
      break;
    make_next_tile(texture);
  } while (std::chrono::steady_clock::now() - start < kUploadBudget);
  if (texture.complete())
    texture.pixels.reset();
  else
    app::wake_window();
  return &texture;
}

void draw_preview_texture(const ImageTexture& texture, std::uint32_t width, std::uint32_t height,
                          ImVec2 size) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  if (width == 0 || height == 0)
    return;
  const float sx = size.x / static_cast<float>(width);
  const float sy = size.y / static_cast<float>(height);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Neighbouring tiles compute their shared edge from the same pixel column or row, so scaling
  // leaves no gap.
  for (const ImageTexture::Tile& tile : texture.tiles) {
    const ImVec2 min(origin.x + static_cast<float>(tile.x) * sx,
                     origin.y + static_cast<float>(tile.y) * sy);
    const ImVec2 max(origin.x + static_cast<float>(tile.x + tile.width) * sx,
                     origin.y + static_cast<float>(tile.y + tile.height) * sy);
    list->AddImage(widgets::imgui_id(*tile.texture), min, max);
  }
}

std::size_t live_preview_textures() {
  return g_live.load();
}

}  // namespace zarovadav2::ui
