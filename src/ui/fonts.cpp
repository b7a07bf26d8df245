#include "ui/fonts.hpp"

#include "ui/embedded_fonts.hpp"
#include "ui/icon_glyphs.hpp"

namespace zarovadav2::ui {
namespace {

// Latin, punctuation, arrows, box drawing and the replacement character: what file names,
// prompts and the window's own texts need, without a large atlas.
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000,
                               0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2200, 0x22FF,
                               0x2500, 0x259F, 0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0};
// The icon font's private-use range.
const ImWchar kIconRanges[] = {static_cast<ImWchar>(kPhosphorFirst),
                               static_cast<ImWchar>(kPhosphorLast), 0};
// The About window's large glyph.
const ImWchar kAboutGlyph[] = {static_cast<ImWchar>(kIconCode), static_cast<ImWchar>(kIconCode), 0};

ImFont* add_file(ImFontAtlas& atlas, EmbeddedFile file, float size, const ImWchar* ranges,
                 bool merge) {
  if (file.size == 0)
    return nullptr;
  ImFontConfig config;
  // The data belongs to the program; the atlas must not free it.
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  config.OversampleH = 2;
  config.OversampleV = 1;
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data),
                                    static_cast<int>(file.size), size, &config, ranges);
}

// A proportional font of `size`: DejaVu Sans, then Phosphor, then Material Symbols last.
ImFont* add_proportional(ImFontAtlas& atlas, float size) {
  ImFont* font = add_file(atlas, dejavu_sans_ttf(), size, kTextRanges, false);
  if (!font) {
    ImFontConfig config;
    config.SizePixels = size;
    font = atlas.AddFontDefault(&config);
  }
  add_file(atlas, phosphor_regular_ttf(), size, kIconRanges, true);
  add_file(atlas, material_symbols_rounded_ttf(), size, kIconRanges, true);
  return font;
}

}  // namespace

void build_fonts(WindowContext& context) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  const app::ScaleValues& scale = context.scale;
  TextFonts& fonts = context.fonts;
  fonts.body = add_proportional(atlas, scale.body);
  fonts.button = fonts.body;
  fonts.small = add_proportional(atlas, scale.small);
  fonts.heading = add_proportional(atlas, scale.heading);
  fonts.monospace = add_file(atlas, dejavu_sans_mono_ttf(), scale.monospace, kTextRanges, false);
  if (!fonts.monospace)
    fonts.monospace = fonts.body;
  fonts.icon_large = add_file(atlas, phosphor_regular_ttf(), 48, kAboutGlyph, false);
  if (!fonts.icon_large)
    fonts.icon_large = fonts.heading;
  atlas.Build();
  ImGui::GetIO().FontDefault = fonts.body;
  context.fonts_stale = false;
}

}  // namespace zarovadav2::ui
