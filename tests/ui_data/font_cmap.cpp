/*
 * Decodes the Unicode character map of a font held in memory, for tests that ask which glyph a
 * character gets. Control runs from the table directory to the cmap table, then through its list
 * of subtables, and each suitable one is expanded into a map from code point to glyph. The raw
 * reads carry no checks, so each step first confirms that its range lies inside the file. The
 * first failure ends the whole read with an error, and no partial result is returned.
 */
#include "ui_data/font_cmap.hpp"

#include <string>

namespace zarovadav2::ui::testing {

namespace {

// Big-endian reads that fail, rather than read past the end, on a truncated file.
class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  // Compares by subtraction because offset + length could wrap around. The first test keeps the
  // subtraction from going below zero: with 100 bytes, offset 98 and length 4, 4 <= 2 fails.
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Does no check of its own: has() must already have covered both bytes.
  std::uint16_t u16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
  }
  std::uint32_t u32(std::size_t offset) const {
    return std::uint32_t{u16(offset)} << 16 | u16(offset + 2);
  }

 private:
  std::span<const unsigned char> bytes_;
};

support::Result<std::size_t> find_cmap_table(const Reader& font) {
  if (!font.has(0, 12)) {
    return support::Error("The font file is shorter than its header");
  }
  const std::size_t table_count = font.u16(4);
  if (!font.has(12, table_count * 16)) {
    return support::Error("The font's table directory lies outside the file");
  }
  for (std::size_t i = 0; i < table_count; ++i) {
    const std::size_t record = 12 + i * 16;
    if (font.u32(record) == 0x636D6170) {  // "cmap"
      const std::size_t offset = font.u32(record + 8);
      // The second check matters when the record gives a length under 4, since the caller reads
      // the subtable count at bytes 2 and 3.
      if (!font.has(offset, font.u32(record + 12)) || !font.has(offset, 4)) {
        return support::Error("The cmap table lies outside the font");
      }
      return offset;
    }
  }
  return support::Error("The font has no cmap table");
}

support::Result<CharacterMap> read_format4(const Reader& font, std::size_t table,
                                           std::size_t index) {
  const auto outside = [index] {
    return support::Error::format("cmap subtable {} (format 4) lies outside the font", index);
  };
  if (!font.has(table, 14)) {
    return outside();
  }
  // The field stores twice the segment count. Four arrays of 16-bit values follow the 14-byte
  // header, with 2 padding bytes after the first. With the table at 100 and 3 segments, they start
  // at 114, 122, 128 and 134 and end at 140, which is 114 + 3 * 8 + 2.
  const std::size_t segment_count = font.u16(table + 6) / 2;
  const std::size_t ends = table + 14;
  const std::size_t starts = ends + segment_count * 2 + 2;
  const std::size_t deltas = starts + segment_count * 2;
  const std::size_t range_offsets = deltas + segment_count * 2;
  if (!font.has(ends, segment_count * 8 + 2)) {
    return outside();
  }
  CharacterMap map;
  for (std::size_t s = 0; s < segment_count; ++s) {
    const std::uint32_t end = font.u16(ends + s * 2);
    const std::uint32_t start = font.u16(starts + s * 2);
    const std::uint16_t delta = font.u16(deltas + s * 2);
    const std::size_t range_offset_at = range_offsets + s * 2;
    const std::uint16_t range_offset = font.u16(range_offset_at);
    // c is 32 bits wide, so it can pass an end of 0xFFFF without wrapping. U+FFFF itself is left
    // out because the closing segment uses it as a terminator.
    for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
      std::uint32_t glyph = c;
      if (range_offset != 0) {
        // The range offset counts from the position of its own entry, not from the start of the
        // table.
        const std::size_t at = range_offset_at + range_offset + (c - start) * 2;
        if (!font.has(at, 2)) {
          return outside();
        }
        glyph = font.u16(at);
        // Zero here means no glyph. It must be skipped before the delta is added, or it would turn
        // into a real-looking index.
        if (glyph == 0) {
          continue;
        }
      }
      // The delta works modulo 65536, which lets it act as a negative number: 65 + 65507 = 65572,
      // which wraps to glyph 36.
      glyph = (glyph + delta) & 0xFFFF;
      if (glyph != 0) {
        map[c] = glyph;
      }
    }
  }
  return map;
}

support::Result<CharacterMap> read_format12(const Reader& font, std::size_t table,
                                            std::size_t index) {
  const auto outside = [index] {
    return support::Error::format("cmap subtable {} (format 12) lies outside the font", index);
  };
  if (!font.has(table, 16)) {
    return outside();
  }
  const std::size_t group_count = font.u32(table + 12);
  if (!font.has(table + 16, group_count * 12)) {
    return outside();
  }
  CharacterMap map;
  for (std::size_t g = 0; g < group_count; ++g) {
    const std::size_t group = table + 16 + g * 12;
    const std::uint32_t first = font.u32(group);
    const std::uint32_t last = font.u32(group + 4);
    const std::uint32_t first_glyph = font.u32(group + 8);
    // The upper limit also bounds the loop below and keeps ++c from wrapping at the largest 32-bit
    // value.
    if (last < first || last > 0x10FFFF) {
      return support::Error::format("cmap subtable {} (format 12) has a bad group {}", index, g);
    }
    for (std::uint32_t c = first; c <= last; ++c) {
      // Where groups overlap, the later one wins.
      map[c] = first_glyph + (c - first);
    }
  }
  return map;
}

}  // namespace

std::uint32_t CharacterMaps::glyph_for(char32_t code_point) const {
  // Format 12 is asked first as it can cover all planes; a code point it lacks still falls through
  // to format 4.
  for (const auto* map : {&format12, &format4}) {
    if (*map) {
      if (auto found = (*map)->find(code_point); found != (*map)->end()) {
        return found->second;
      }
    }
  }
  return 0;
}

support::Result<CharacterMaps> read_character_maps(std::span<const unsigned char> bytes) {
  const Reader font(bytes);
  support::Result<std::size_t> cmap = find_cmap_table(font);
  if (!cmap) {
    return cmap.error();
  }
  const std::size_t subtable_count = font.u16(*cmap + 2);
  if (!font.has(*cmap + 4, subtable_count * 8)) {
    return support::Error("The cmap table's subtable list lies outside the font");
  }
  CharacterMaps maps;
  for (std::size_t i = 0; i < subtable_count; ++i) {
    const std::size_t record = *cmap + 4 + i * 8;
    const std::uint16_t platform = font.u16(record);
    const std::uint16_t encoding = font.u16(record + 2);
    // Subtable offsets are relative to the cmap table, not to the file.
    const std::size_t table = *cmap + font.u32(record + 4);
    if (!font.has(table, 2)) {
      return support::Error::format("cmap subtable {} lies outside the font", i);
    }
    const std::uint16_t format = font.u16(table);
    const bool unicode_bmp = (platform == 3 && encoding == 1) || (platform == 0 && encoding == 3);
    const bool unicode_full = (platform == 3 && encoding == 10) || (platform == 0 && encoding == 4);
    // The first suitable subtable of each format is kept. Later ones, and other formats or
    // encodings, are passed over without being decoded.
    if (format == 4 && unicode_bmp && !maps.format4) {
      support::Result<CharacterMap> map = read_format4(font, table, i);
      if (!map) {
        return map.error();
      }
      maps.format4 = std::move(map).value();
    } else if (format == 12 && unicode_full && !maps.format12) {
      support::Result<CharacterMap> map = read_format12(font, table, i);
      if (!map) {
        return map.error();
      }
      maps.format12 = std::move(map).value();
    }
  }
  if (!maps.format4 && !maps.format12) {
    return support::Error("The font has no Unicode cmap subtable of format 4 or 12");
  }
  return maps;
}

}  // namespace zarovadav2::ui::testing
