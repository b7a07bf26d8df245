#pragma once

// A reader of a TrueType/OpenType font's character map (the `cmap` table): the Unicode subtables
// of format 4 (the Basic Multilingual Plane) and format 12 (all planes), each decoded whole into
// code point -> glyph index. Every offset is checked against the file; a bad one gives an error
// such as "cmap subtable 2 lies outside the font".

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "support/error.hpp"

namespace zarovadav2::ui::testing {

using CharacterMap = std::map<char32_t, std::uint32_t>;

struct CharacterMaps {
  std::optional<CharacterMap> format4;   // platform 3 encoding 1, or platform 0 encoding 3
  std::optional<CharacterMap> format12;  // platform 3 encoding 10, or platform 0 encoding 4

  // The glyph index of a code point, 0 (the missing glyph) when neither subtable maps it.
  std::uint32_t glyph_for(char32_t code_point) const;
};

support::Result<CharacterMaps> read_character_maps(std::span<const unsigned char> font);

}  // namespace zarovadav2::ui::testing
