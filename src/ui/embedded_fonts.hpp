#pragma once

#include <cstddef>

namespace zarovadav2::ui {

// A font file carried by the program; `size` 0 when this build has none.
struct EmbeddedFile {
  const unsigned char* data;
  std::size_t size;
};

EmbeddedFile dejavu_sans_ttf();
EmbeddedFile dejavu_sans_mono_ttf();
EmbeddedFile dejavu_sans_mono_oblique_ttf();
EmbeddedFile phosphor_regular_ttf();
EmbeddedFile material_symbols_rounded_ttf();

}  // namespace zarovadav2::ui
