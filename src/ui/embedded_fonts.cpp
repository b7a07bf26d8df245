/*
 * Gives each font built into the program as a pointer and a byte count. Each accessor hands its
 * pair of labels to one helper that subtracts them, so nothing is copied or allocated and the
 * calls need no order.
 */
#include "ui/embedded_fonts.hpp"

// Start and end labels of each file, defined in embedded_fonts.S.
extern "C" {
// Declared as arrays because the label is itself the first byte: a pointer declaration would read
// the font's first bytes as an address.
extern const unsigned char zarovadav2_ui_dejavu_sans_ttf[];
extern const unsigned char zarovadav2_ui_dejavu_sans_ttf_end[];
extern const unsigned char zarovadav2_ui_dejavu_sans_mono_ttf[];
extern const unsigned char zarovadav2_ui_dejavu_sans_mono_ttf_end[];
extern const unsigned char zarovadav2_ui_dejavu_sans_mono_oblique_ttf[];
extern const unsigned char zarovadav2_ui_dejavu_sans_mono_oblique_ttf_end[];
extern const unsigned char zarovadav2_ui_phosphor_regular_ttf[];
extern const unsigned char zarovadav2_ui_phosphor_regular_ttf_end[];
extern const unsigned char zarovadav2_ui_material_symbols_rounded_ttf[];
extern const unsigned char zarovadav2_ui_material_symbols_rounded_ttf_end[];
}

namespace zarovadav2::ui {

namespace {

// The end label lies one past the last byte, so labels at 0x1000 and 0x1400 give 1024 bytes. Equal
// labels give size 0, for which add_file in fonts.cpp returns null.
EmbeddedFile between(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

EmbeddedFile dejavu_sans_ttf() {
  return between(zarovadav2_ui_dejavu_sans_ttf, zarovadav2_ui_dejavu_sans_ttf_end);
}

EmbeddedFile dejavu_sans_mono_ttf() {
  return between(zarovadav2_ui_dejavu_sans_mono_ttf, zarovadav2_ui_dejavu_sans_mono_ttf_end);
}

EmbeddedFile dejavu_sans_mono_oblique_ttf() {
  return between(zarovadav2_ui_dejavu_sans_mono_oblique_ttf,
                 zarovadav2_ui_dejavu_sans_mono_oblique_ttf_end);
}

EmbeddedFile phosphor_regular_ttf() {
  return between(zarovadav2_ui_phosphor_regular_ttf, zarovadav2_ui_phosphor_regular_ttf_end);
}

EmbeddedFile material_symbols_rounded_ttf() {
  return between(zarovadav2_ui_material_symbols_rounded_ttf,
                 zarovadav2_ui_material_symbols_rounded_ttf_end);
}

}  // namespace zarovadav2::ui
