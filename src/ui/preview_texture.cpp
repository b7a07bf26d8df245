#include "ui/preview_texture.hpp"

#include <atomic>

namespace zarovadav2::preview {
namespace {

std::atomic<std::size_t> g_live{0};

}  // namespace

PreviewTexture::PreviewTexture() {
  ++g_live;
}

PreviewTexture::~PreviewTexture() {
  --g_live;
}

}  // namespace zarovadav2::preview

namespace zarovadav2::ui {

const preview::PreviewTexture* preview_texture(preview::ImagePreview& image) {
  if (image.texture)
    return image.texture.get();
  if (!image.pixels)
    return nullptr;
  auto made = std::make_shared<preview::PreviewTexture>();
  made->texture = upload_texture(image.pixels->pixels.data(), static_cast<int>(image.pixels->width),
                                 static_cast<int>(image.pixels->height));
  image.texture = std::move(made);
  image.pixels.reset();
  return image.texture.get();
}

std::size_t live_preview_textures() {
  return preview::g_live.load();
}

}  // namespace zarovadav2::ui
