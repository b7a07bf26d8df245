/*
 * Checks that the icon constants, the glyph name table and the embedded icon font agree with each
 * other. The header and the table are read as text from the source tree, because names written in
 * comments do not survive compilation. Each constant is then followed from its name to the table's
 * code point and on to a glyph in the font. A separate test compares a few parsed values with the
 * compiled constants, and the last one checks their UTF-8 form.
 */
#include "ui/icon_glyphs.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/embedded_fonts.hpp"
#include "ui_data/font_cmap.hpp"

namespace zarovadav2::ui {
namespace {

const std::filesystem::path kSourceDir = PARCELON_SOURCE_DIR;

// Glyph name -> code point, as the stylesheet of the font's package names them.
std::map<std::string, char32_t> read_glyph_table() {
  std::ifstream in(kSourceDir / "data/fonts/phosphor-regular-glyphs.tsv");
  const std::regex line_form("([a-z0-9-]+)\tU\\+([0-9A-F]{4,6})");
  std::map<std::string, char32_t> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, line_form)) << line;
    glyphs[m[1]] = static_cast<char32_t>(std::stoul(m[2], nullptr, 16));
  }
  return glyphs;
}

struct IconConstant {
  std::string constant;
  char32_t code_point;
  std::string glyph;
};

// Every icon constant, as the header writes it: kIconName = 0xXXXX;  // ph-name
std::vector<IconConstant> read_icon_constants() {
  std::ifstream in(kSourceDir / "src/ui/icon_glyphs.hpp");
  const std::regex declared("inline constexpr char32_t (kIcon\\w*)");
  const std::regex line_form(
      "inline constexpr char32_t (kIcon\\w+) = 0x([0-9A-F]{4});  // ph-([a-z0-9-]+)");
  std::vector<IconConstant> constants;
  std::string line;
  while (std::getline(in, line)) {
    // Two patterns are used on purpose: the loose one finds anything that looks like an icon
    // constant, and the strict one then reports a line written differently instead of silently
    // dropping it.
    if (!std::regex_search(line, declared)) {
      continue;
    }
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, line_form)) << "not in the checked form: " << line;
    // A failed match leaves m empty; the failure is already recorded, so the line is just not
    // added.
    if (!m.empty()) {
      constants.push_back({m[1], static_cast<char32_t>(std::stoul(m[2], nullptr, 16)), m[3]});
    }
  }
  return constants;
}

// Builds the constant's name from the glyph's by capitalising the first letter and each letter
// after a hyphen: "gear-fine" gives kIconGearFine.
std::string constant_name_for(const std::string& glyph) {
  std::string name = "kIcon";
  bool upper = true;
  for (char c : glyph) {
    if (c == '-') {
      upper = true;
    } else {
      // The cast to unsigned char is needed because toupper is undefined for negative values.
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return name;
}

TEST(IconGlyphs, EachConstantIsItsNamedGlyphInTheFont) {
  const std::map<std::string, char32_t> table = read_glyph_table();
  // An unreadable table would come back empty, and a repeated name would collapse into one entry;
  // the exact count catches both.
  ASSERT_EQ(table.size(), 1530u);
  const EmbeddedFile font = phosphor_regular_ttf();
  support::Result<testing::CharacterMaps> maps =
      testing::read_character_maps({font.data, font.size});
  ASSERT_TRUE(maps.ok()) << maps.error().render();

  const std::vector<IconConstant> constants = read_icon_constants();
  // Keeps the loop from passing over an empty or mostly unparsed header.
  ASSERT_GE(constants.size(), 60u);
  for (const IconConstant& icon : constants) {
    SCOPED_TRACE(icon.constant);
    EXPECT_EQ(icon.constant, constant_name_for(icon.glyph));
    // Stops here on an unknown name, since at() below would throw.
    ASSERT_EQ(table.count(icon.glyph), 1u) << "no glyph named " << icon.glyph;
    EXPECT_EQ(table.at(icon.glyph), icon.code_point);
    EXPECT_LE(icon.code_point, 0xFFFFu);  // ImWchar is 16 bits wide
    EXPECT_GE(icon.code_point, kPhosphorFirst);
    EXPECT_LE(icon.code_point, kPhosphorLast);
    EXPECT_NE(maps->glyph_for(icon.code_point), 0u);
  }
}

TEST(IconGlyphs, TheHeaderReadsAsCompiled) {
  // The checks above read the header's text; these tie that text to the compiled values.
  std::map<std::string, char32_t> by_constant;
  for (const IconConstant& icon : read_icon_constants()) {
    by_constant[icon.constant] = icon.code_point;
  }
  // at() throws if the parser missed the constant, which also fails the test.
  EXPECT_EQ(by_constant.at("kIconFolder"), kIconFolder);
  EXPECT_EQ(by_constant.at("kIconCode"), kIconCode);
  EXPECT_EQ(by_constant.at("kIconMicrosoftPowerpointLogo"), kIconMicrosoftPowerpointLogo);
  EXPECT_EQ(by_constant.at("kIconGearFine"), kIconGearFine);
}

TEST(IconGlyphs, EveryGlyphOfTheTableIsInTheFontAndTheLoadedRange) {
  const EmbeddedFile font = phosphor_regular_ttf();
  support::Result<testing::CharacterMaps> maps =
      testing::read_character_maps({font.data, font.size});
  ASSERT_TRUE(maps.ok()) << maps.error().render();
  for (const auto& [glyph, code_point] : read_glyph_table()) {
    SCOPED_TRACE(glyph);
    EXPECT_GE(code_point, kPhosphorFirst);
    EXPECT_LE(code_point, kPhosphorLast);
    // glyph_for gives 0 for an unmapped code point, so a name without a drawing fails here.
    EXPECT_NE(maps->glyph_for(code_point), 0u);
  }
}

TEST(IconGlyphs, Utf8FormIsThreeBytesAndANul) {
  // U+E24A splits into the bits 1110, 001001 and 001010, which give EE, 89 and 8A. The fourth char
  // is the NUL that ends the string built from data().
  constexpr std::array<char, 4> folder = icon_utf8(kIconFolder);  // U+E24A
  EXPECT_EQ(std::string(folder.data()), "\xEE\x89\x8A");
  // These bytes spell U+EFFF and U+E000, so the two lines also fix the ends of the loaded range.
  EXPECT_EQ(std::string(icon_utf8(kPhosphorLast).data()), "\xEE\xBF\xBF");
  EXPECT_EQ(std::string(icon_utf8(kPhosphorFirst).data()), "\xEE\x80\x80");
}

}  // namespace
}  // namespace zarovadav2::ui
