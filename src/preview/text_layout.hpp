#pragma once

// A laid-out text: its sections, their styles and the lines the preview panel draws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarovadav2::preview {

struct TextColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  bool operator==(const TextColour&) const = default;
};

// How one section of a laid-out text is drawn. Every section is monospace at one size; the
// window maps the format onto its toolkit's text format.
struct TextFormat {
  float font_size = 12.0f;
  // Absent: the window's current text colour (plain text before any highlighting).
  std::optional<TextColour> colour;
  bool italic = false;
  bool underline = false;  // a 1.0-wide stroke in the section's colour

  bool operator==(const TextFormat&) const = default;
};

// One run of `TextLayout::text`, [begin, end) in bytes.
struct TextSection {
  std::size_t begin = 0;
  std::size_t end = 0;
  TextFormat format;

  bool operator==(const TextSection&) const = default;
};

// Where each line of a text starts and how many characters (UTF-8 sequences) it holds, its line
// feed not counted. The text is cut at every line feed, and what follows the last one is a line
// too (empty after a final line feed), so a viewer can lay out just the lines in view.
struct TextLineIndex {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> characters;

  bool empty() const { return starts.empty(); }
};

TextLineIndex index_text_lines(std::string_view text);

// A whole file laid out for the preview: for every line the line-number gutter followed by the
// line (its line ending kept), and the sections over that text in order, covering it without
// gaps. Lines break only at their own line feeds; the window applies word wrap when it draws.
struct TextLayout {
  std::string text;
  std::vector<TextSection> sections;
  std::size_t line_count = 0;
  // The lines of `text` for the window's viewer; the preview job fills it (empty: the viewer
  // indexes the text itself).
  TextLineIndex lines;

  bool empty() const { return text.empty(); }
  // Appends `piece` as one section in `format`.
  void append(std::string_view piece, const TextFormat& format);
};

inline constexpr TextColour kGutterColour{160, 160, 160, 255};
inline constexpr TextColour kFailedLineColour{255, 0, 0, 255};
inline constexpr std::string_view kGutterBar = " \u2502 ";

// The text cut after every line feed; a last piece without one is a line too, and a final line
// feed starts no further line. Each line keeps its ending ("\r\n" included).
std::vector<std::string_view> split_preview_lines(std::string_view text);

// Decimal digits of the line count: 1 for one to nine lines, 2 for ten to ninety-nine...
std::size_t gutter_width(std::size_t line_count);

// "7  │ ": the 1-based number left-aligned in a field of `width` characters, then the bar.
std::string gutter_text(std::size_t line_number, std::size_t width);

// What the text road hands to a layouter: the decoded, non-empty text of one file.
struct TextLayoutRequest {
  std::string_view text;
  const std::filesystem::path& path;
  std::string_view extension;  // lower-cased, empty when the name has none
  std::string_view theme;      // the `theme` setting: "dark", "light" or anything else
};

struct LaidOutText {
  TextLayout layout;
  std::string theme_name;  // the theme the layout was built with
};

// Builds the text preview of one file. Implementations are shared read-only between preview
// jobs on several pool threads at once, so both calls must be safe to run concurrently.
class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  // The theme name a text preview built now would carry; compared by the reuse rule.
  virtual std::string theme_name(std::string_view theme) const = 0;
  virtual LaidOutText lay_out(const TextLayoutRequest& request) const = 0;
};

// The gutter and the lines without highlighting: each line is one section in the window's text
// colour. The theme name is "base16-ocean.dark" for the setting "dark" and "base16-ocean.light"
// for anything else (no system query: the highlighter's layouter replaces this one).
class PlainTextLayouter final : public TextLayouter {
 public:
  std::string theme_name(std::string_view theme) const override;
  LaidOutText lay_out(const TextLayoutRequest& request) const override;
};

// The layout `PlainTextLayouter` gives: gutter then line, for every line of `text`.
TextLayout plain_text_layout(std::string_view text);

}  // namespace zarovadav2::preview
