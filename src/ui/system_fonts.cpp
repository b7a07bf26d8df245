// The font files read from the system's DejaVu folder at start, until the program carries its
// own copies: the same functions, the files loaded once and kept for the process's life. The
// icon fonts are not on the system; their glyphs then fall back to the text font.

#include <fstream>
#include <iterator>
#include <string>

#include "ui/embedded_fonts.hpp"

namespace zarovadav2::ui {
namespace {

constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

EmbeddedFile read_once(const char* name) {
  std::ifstream in(std::string(kDejaVuFolder) + name, std::ios::binary);
  if (!in)
    return {nullptr, 0};
  // Never freed: fonts live as long as the process, and no destructor runs at exit.
  auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
  return {reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()};
}

}  // namespace

EmbeddedFile dejavu_sans_ttf() {
  static const EmbeddedFile file = read_once("DejaVuSans.ttf");
  return file;
}

EmbeddedFile dejavu_sans_mono_ttf() {
  static const EmbeddedFile file = read_once("DejaVuSansMono.ttf");
  return file;
}

EmbeddedFile dejavu_sans_mono_oblique_ttf() {
  static const EmbeddedFile file = read_once("DejaVuSansMono-Oblique.ttf");
  return file;
}

EmbeddedFile phosphor_regular_ttf() {
  return {nullptr, 0};
}

EmbeddedFile material_symbols_rounded_ttf() {
  return {nullptr, 0};
}

}  // namespace zarovadav2::ui
