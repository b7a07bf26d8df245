#pragma once

// The figures of the status bar as texts, computed from the application state each frame. The
// texts keep their emoji ("📊 12 tokens"); the window draws an icon glyph in the emoji's place.
// Window thread only; nothing here keeps state beyond the tree's memo of its counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.hpp"

namespace zarovadav2::app {

inline constexpr std::string_view kTokensHover =
    "Exact source-file tokens for OpenAI GPT-5/GPT-4o (o200k_base). Generated-output totals can "
    "differ slightly because they include wrappers, summaries, compression, and redaction.";
inline constexpr std::string_view kPromptHover = "Prompt length in characters";
inline constexpr std::string_view kFilesHover = "Selected Files / Total Files";
inline constexpr std::string_view kSizeHover = "Total size of scanned files";
inline constexpr std::string_view kDirsHover = "Total scanned directories";
inline constexpr std::string_view kCancelScanLabel = "Cancel Scan";
inline constexpr std::string_view kGeneratingLabel = "Generating Report...";

// The file figure's colour: none checked grey, all checked green, some checked blue.
enum class SelectionShade : std::uint8_t { None, All, Some };
StatusColour selection_colour(SelectionShade shade);

// What runs at the right edge: the Cancel Scan button, the generating label, or nothing.
enum class StatusActivity : std::uint8_t { Idle, Scanning, Generating };

struct StatusFigure {
  std::string text;
  std::string_view hover;
};

// The bar's content in drawing order (right to left on screen): activity, tokens, prompt
// length, files, size, directories. Absent figures are not drawn.
struct StatusFigures {
  StatusActivity activity = StatusActivity::Idle;
  std::optional<StatusFigure> tokens;
  std::optional<StatusFigure> prompt_length;
  StatusFigure files;
  SelectionShade files_shade = SelectionShade::None;
  std::optional<StatusFigure> size;
  std::optional<StatusFigure> directories;
};

// Reads the file counts through `selection_counts`, so a frame with no change walks no nodes.
StatusFigures status_figures(const AppState& state);

// The emoji that opens a figure's text and the rest after its space, or the whole text as rest
// when it opens with none of the bar's emoji.
struct EmojiSplit {
  std::string_view emoji;
  std::string_view rest;
};
EmojiSplit split_status_emoji(std::string_view text);

}  // namespace zarovadav2::app
