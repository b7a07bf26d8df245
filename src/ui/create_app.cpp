#include "ui/create_app.hpp"

#include "app/icon_image.hpp"
#include "ui/appearance_style.hpp"
#include "ui/widgets/texture.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

class WindowCreationHooks : public app::CreationHooks {
 public:
  explicit WindowCreationHooks(std::filesystem::path assets_folder)
      : assets_folder_(std::move(assets_folder)) {}

  void apply_appearance(const records::AppConfig& config) override { ui::apply_appearance(config); }

  std::shared_ptr<app::ToolkitTexture> load_logo() override {
    std::optional<preview::image::RgbaImage> image =
        app::load_image_file(assets_folder_ / "zarovadav2.png");
    return image ? widgets::upload_texture(*image) : nullptr;
  }

 private:
  std::filesystem::path assets_folder_;
};

}  // namespace

std::unique_ptr<app::AppState> create_app(app::AppInputs inputs,
                                          const std::filesystem::path& assets_folder) {
  // Image decoding is our own (stb) and needs no loaders installed. The fonts, icon fonts
  // included, are registered now and built at the settings' scale before the first frame.
  window_context().fonts_stale = true;
  WindowCreationHooks hooks(assets_folder);
  return app::create_app_state(std::move(inputs), &hooks);
}

}  // namespace zarovadav2::ui
