#pragma once

// A laid-out text as the window's toolkit draws it: one text and the formatted sections over it,
// in order, each covering the piece appended with it. Only plain values: the window turns them
// into its toolkit's layout job (monospace font at `font_size`, the colour, italics, an underline
// stroke of `underline_width` in the section's colour; no background, no strikethrough, leading
// space 0, no extra letter spacing, default line height and vertical alignment).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarovadav2::highlight {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct TextFormat {
  float font_size = 12.0f;  // monospace
  Rgb colour;               // opaque
  bool italic = false;
  bool underline = false;
  float underline_width = 0.0f;  // 1.0 when underlined
  bool operator==(const TextFormat&) const = default;
};

struct LayoutSection {
  std::size_t start = 0;  // byte range in LayoutJob::text
  std::size_t end = 0;
  TextFormat format;
};

struct LayoutJob {
  std::string text;
  std::vector<LayoutSection> sections;

  void append(std::string_view piece, const TextFormat& format) {
    sections.push_back(LayoutSection{text.size(), text.size() + piece.size(), format});
    text.append(piece);
  }
};

}  // namespace zarovadav2::highlight
