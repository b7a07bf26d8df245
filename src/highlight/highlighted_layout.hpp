#pragma once

// The highlighted text preview: the file's text as one layout job, every line behind a
// line-number gutter ("12 │ "), highlighted with the chosen grammar and theme. The pieces of a
// line together are exactly the line, its line feed and any carriage return included. A line the
// highlighter fails on is drawn whole in red and logged at error level as
// "Syntax highlighter: highlighting error on line {}: {}"; the next lines are highlighted as
// usual. A file nested too deep for the highlighter, or over its CPU budget, is shown plain from
// that line on (see line_highlighter.hpp), logged once at warning level as
// "Syntax highlighter: {reason} at line {}; the rest of the file is shown plain".
//
// Thread rules: runs on any thread; the grammar set and theme set are shared read-only, and each
// call makes its own line highlighter.

#include <filesystem>
#include <string>
#include <string_view>

#include "highlight/grammar_set.hpp"
#include "highlight/layout_job.hpp"
#include "highlight/theme_choice.hpp"

namespace zarovadav2::highlight {

inline constexpr Rgb kGutterColour{160, 160, 160};
inline constexpr Rgb kFailedLineColour{255, 0, 0};
inline constexpr float kPreviewFontSize = 12.0f;

struct HighlightedLayout {
  LayoutJob job;
  std::string theme_name;
};

// Takes the laid-out text piece by piece, in order: each line's gutter, then its pieces.
class LayoutSink {
 public:
  // Called once before the first piece, with about the text's and the pieces' final sizes.
  virtual void reserve(std::size_t text_bytes, std::size_t pieces) = 0;
  virtual void append(std::string_view piece, const TextFormat& format) = 0;

 protected:
  ~LayoutSink() = default;
};

// The layout handed to `sink`, so a caller can build its own kind of layout without a layout job
// in between; returns the name of the theme used.
std::string lay_out_highlighted(std::string_view text, const std::filesystem::path& path,
                                std::string_view extension, std::string_view theme,
                                const GrammarSet& grammars, const ThemeSet& themes,
                                const SystemModeQuery& system_mode, LayoutSink& sink);

// `text` is never empty here (an empty file has its own preview); `extension` is the file's
// lower-cased extension, empty for none; `theme` is the theme setting.
HighlightedLayout highlighted_layout(std::string_view text, const std::filesystem::path& path,
                                     std::string_view extension, std::string_view theme,
                                     const GrammarSet& grammars, const ThemeSet& themes,
                                     const SystemModeQuery& system_mode);

// The format of a highlighted piece: the style's foreground (alpha ignored), italic and underline.
TextFormat piece_format(const Style& style);

}  // namespace zarovadav2::highlight
