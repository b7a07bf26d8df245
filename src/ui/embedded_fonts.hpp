#pragma once

// The window's fonts, built into the program (see embedded_fonts.S): DejaVu Sans for text, DejaVu
// Sans Mono and its oblique face for code, and the two icon fonts. Each is a complete TrueType
// file, in read-only memory for the life of the process. Plain data: any thread may read them.
//
// The toolkit must not take ownership of these bytes (it would free them): hand them over with
// ImFontConfig::FontDataOwnedByAtlas = false.

#include <cstddef>

namespace zarovadav2::ui {

struct EmbeddedFile {
  const unsigned char* data;
  std::size_t size;
};

EmbeddedFile dejavu_sans_ttf();
EmbeddedFile dejavu_sans_mono_ttf();
EmbeddedFile dejavu_sans_mono_oblique_ttf();
// Phosphor, regular weight: the window's icons (code points in icon_glyphs.hpp).
EmbeddedFile phosphor_regular_ttf();
// Material Symbols Rounded, one static instance (filled, weight 400).
EmbeddedFile material_symbols_rounded_ttf();

}  // namespace zarovadav2::ui
