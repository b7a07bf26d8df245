#include "ui/fonts.hpp"

#include "ui/embedded_fonts.hpp"
#include "ui/icon_glyphs.hpp"

namespace zarovadav2::ui {
namespace {

// Latin, Greek, Cyrillic, punctuation, arrows, box drawing and the replacement character: what
// file names, prompts and file contents need, without a large atlas (ImGui 1.86 rasterises every
// glyph of its ranges up front).
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000,
                               0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2200, 0x22FF,
                               0x2500, 0x259F, 0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0};
// The small and heading sizes carry the window's own texts.
const ImWchar kLabelRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0};
// Only the icons the window names (icon_glyphs.hpp), each as a range of one: the icon fonts hold
// thousands of glyphs.
const ImWchar kIconRanges[] = {
#include "icon_ranges.inc"
    0};
// The large glyphs: the About window's, and the preview's error, unsupported-file and directory
// views.
const ImWchar kLargeGlyphs[] = {static_cast<ImWchar>(kIconCode),
                                static_cast<ImWchar>(kIconCode),
                                static_cast<ImWchar>(kIconFile),
                                static_cast<ImWchar>(kIconFile),
                                static_cast<ImWchar>(kIconFolderOpen),
                                static_cast<ImWchar>(kIconFolderOpen),
                                static_cast<ImWchar>(kIconWarningCircle),
                                static_cast<ImWchar>(kIconWarningCircle),
                                0};
// The preview's text size, in points at every UI scale.
constexpr float kPreviewTextSize = 12;

ImFont* add_file(ImFontAtlas& atlas, EmbeddedFile file, float size, const ImWchar* ranges,
                 bool merge, int oversample = 1) {
  if (file.size == 0)
    return nullptr;
  ImFontConfig config;
  // The data belongs to the program; the atlas must not free it.
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  config.OversampleH = oversample;
  config.PixelSnapH = oversample == 1;
  config.OversampleV = 1;
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data),
                                    static_cast<int>(file.size), size, &config, ranges);
}

// A proportional font of `size`: DejaVu Sans, then Phosphor, then (with `fallback_icons`)
// Material Symbols last. Every icon the window names is in Phosphor, so Material Symbols gives no
// glyph at any size; it is registered once, in the body font, where it costs least.
ImFont* add_proportional(ImFontAtlas& atlas, float size, const ImWchar* text_ranges, int oversample,
                         bool fallback_icons) {
  ImFont* font = add_file(atlas, dejavu_sans_ttf(), size, text_ranges, false, oversample);
  if (!font) {
    ImFontConfig config;
    config.SizePixels = size;
    font = atlas.AddFontDefault(&config);
  }
  add_file(atlas, phosphor_regular_ttf(), size, kIconRanges, true);
  if (fallback_icons)
    add_file(atlas, material_symbols_rounded_ttf(), size, kIconRanges, true);
  return font;
}

}  // namespace

void build_fonts(WindowContext& context) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  const app::ScaleValues& scale = context.scale;
  TextFonts& fonts = context.fonts;
  fonts.body = add_proportional(atlas, scale.body, kTextRanges, 1, true);
  fonts.button = fonts.body;
  fonts.small = add_proportional(atlas, scale.small, kLabelRanges, 1, false);
  fonts.heading = add_proportional(atlas, scale.heading, kLabelRanges, 1, false);
  fonts.monospace = add_file(atlas, dejavu_sans_mono_ttf(), scale.monospace, kTextRanges, false, 1);
  if (!fonts.monospace)
    fonts.monospace = fonts.body;
  fonts.icon_large = add_file(atlas, phosphor_regular_ttf(), 48, kLargeGlyphs, false);
  if (!fonts.icon_large)
    fonts.icon_large = fonts.heading;
  fonts.preview_text =
      add_file(atlas, dejavu_sans_mono_ttf(), kPreviewTextSize, kTextRanges, false, 1);
  if (!fonts.preview_text)
    fonts.preview_text = fonts.monospace;
  fonts.preview_italic =
      add_file(atlas, dejavu_sans_mono_oblique_ttf(), kPreviewTextSize, kTextRanges, false, 1);
  if (!fonts.preview_italic)
    fonts.preview_italic = fonts.preview_text;
  atlas.Build();
  ImGui::GetIO().FontDefault = fonts.body;
  context.fonts_stale = false;
}

}  // namespace zarovadav2::ui
