/*
 * Compares the fonts compiled into the program with the files they were built from, then looks
 * inside their character maps. One table of cases drives the first three tests, pairing an
 * accessor for the embedded bytes with the path of its source file. The character map tests hand
 * those bytes to the reader in font_cmap, and the last test damages one font to pin down that
 * reader's error messages. No test leaves state behind for another, so their order does not
 * matter.
 */
#include "ui/embedded_fonts.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui_data/font_cmap.hpp"

namespace zarovadav2::ui {
namespace {

struct FontCase {
  const char* name;
  // A function pointer, so the bytes are fetched when a test calls it and not while the table is
  // built.
  EmbeddedFile (*embedded)();
  std::filesystem::path source;
};

// The paths are used for comparison alone; the embedded bytes do not depend on them at run time.
std::vector<FontCase> font_cases() {
  const std::filesystem::path dejavu = PARCELON_DEJAVU_DIR;
  const std::filesystem::path data = std::filesystem::path(PARCELON_SOURCE_DIR) / "data/fonts";
  return {
      {"DejaVu Sans", dejavu_sans_ttf, dejavu / "DejaVuSans.ttf"},
      {"DejaVu Sans Mono", dejavu_sans_mono_ttf, dejavu / "DejaVuSansMono.ttf"},
      {"DejaVu Sans Mono Oblique", dejavu_sans_mono_oblique_ttf,
       dejavu / "DejaVuSansMono-Oblique.ttf"},
      {"Phosphor", phosphor_regular_ttf, data / "phosphor-regular.ttf"},
      {"Material Symbols Rounded", material_symbols_rounded_ttf,
       data / "material-symbols-rounded.ttf"},
  };
}

// A file that cannot be opened gives an empty string and no error, so callers must check for
// emptiness.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const unsigned char> bytes_of(EmbeddedFile file) {
  return {file.data, file.size};
}

TEST(EmbeddedFonts, EachIsTheWholeSourceFontFile) {
  for (const FontCase& font : font_cases()) {
    SCOPED_TRACE(font.name);
    const EmbeddedFile file = font.embedded();
    ASSERT_GE(file.size, 12u);
    // The first tag contains NUL bytes, which rules out a string comparison. The size assertion
    // above guarantees the four bytes that memcmp reads.
    const bool truetype = std::memcmp(file.data, "\x00\x01\x00\x00", 4) == 0 ||
                          std::memcmp(file.data, "OTTO", 4) == 0 ||
                          std::memcmp(file.data, "true", 4) == 0;
    EXPECT_TRUE(truetype);
    const std::string source = read_file(font.source);
    ASSERT_FALSE(source.empty()) << font.source;
    // Must stop the test on a mismatch: memcmp below reads source.size() bytes from both buffers
    // and would run past a shorter embedded one.
    ASSERT_EQ(file.size, source.size());
    EXPECT_EQ(std::memcmp(file.data, source.data(), source.size()), 0);
  }
}

TEST(EmbeddedFonts, CharacterMapsOfBothFormatsAgree) {
  for (const FontCase& font : font_cases()) {
    SCOPED_TRACE(font.name);
    support::Result<testing::CharacterMaps> maps =
        testing::read_character_maps(bytes_of(font.embedded()));
    ASSERT_TRUE(maps.ok()) << maps.error().render();
    ASSERT_TRUE(maps->format4.has_value());
    if (!maps->format12) {
      continue;  // Phosphor has only the format 4 subtable.
    }
    std::size_t in_bmp = 0;
    for (const auto& [code_point, glyph] : *maps->format12) {
      if (code_point <= 0xFFFF) {
        ++in_bmp;
        const auto shown = static_cast<std::uint32_t>(code_point);
        // Asserted before at(), which throws on a missing key.
        ASSERT_EQ(maps->format4->count(code_point), 1u) << std::hex << shown;
        EXPECT_EQ(maps->format4->at(code_point), glyph) << std::hex << shown;
      }
    }
    // The loop proves that each format 12 entry up to U+FFFF is in format 4. Equal counts then
    // prove the reverse, that format 4 has no extra entries.
    EXPECT_EQ(in_bmp, maps->format4->size());
  }
}

TEST(EmbeddedFonts, TextFontsHoldTheTreeLinesAndTheReplacementCharacter) {
  // The tree drawn in the generated context and the lossy path texts need these.
  for (const FontCase& font : font_cases()) {
    if (std::string(font.name).find("DejaVu") == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(font.name);
    support::Result<testing::CharacterMaps> maps =
        testing::read_character_maps(bytes_of(font.embedded()));
    ASSERT_TRUE(maps.ok()) << maps.error().render();
    for (char32_t c : {U'A', U'\u00E9', U'\u2500', U'\u2502', U'\u251C', U'\u2514', U'\uFFFD'}) {
      EXPECT_NE(maps->glyph_for(c), 0u) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(FontCharacterMap, RefusesDamagedFiles) {
  const EmbeddedFile phosphor = phosphor_regular_ttf();
  // The embedded bytes are const, so the damage is done to copies.
  std::vector<unsigned char> bytes(phosphor.data, phosphor.data + phosphor.size);

  EXPECT_EQ(testing::read_character_maps({bytes.data(), 8}).error().message(),
            "The font file is shorter than its header");
  // 40 bytes hold the 12-byte header and 28 bytes of directory, which is one 16-byte record and
  // part of a second. The table count in the header asks for more.
  EXPECT_EQ(testing::read_character_maps({bytes.data(), 40}).error().message(),
            "The font's table directory lies outside the file");

  // The table directory names the cmap table; damage it in two ways.
  ASSERT_TRUE(testing::read_character_maps(bytes).ok());
  std::size_t cmap_offset = 0;
  std::vector<unsigned char> renamed = bytes;
  const std::size_t tables = static_cast<std::size_t>(bytes[4] << 8 | bytes[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    unsigned char* record = renamed.data() + 12 + i * 16;
    if (std::memcmp(record, "cmap", 4) == 0) {
      std::memcpy(record, "cmaq", 4);
      // Taken from the record's offset field at byte 8, which the renaming leaves untouched.
      cmap_offset = static_cast<std::size_t>(record[8] << 24 | record[9] << 16 | record[10] << 8 |
                                             record[11]);
    }
  }
  ASSERT_NE(cmap_offset, 0u);
  EXPECT_EQ(testing::read_character_maps(renamed).error().message(), "The font has no cmap table");
  // Cutting 8 bytes into the table leaves its header readable, but the length in the directory now
  // reaches past the end.
  EXPECT_EQ(testing::read_character_maps({bytes.data(), cmap_offset + 8}).error().message(),
            "The cmap table lies outside the font");
}

}  // namespace
}  // namespace zarovadav2::ui
