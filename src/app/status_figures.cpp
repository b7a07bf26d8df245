/*
 * Computes the status bar's figures from the application state and splits such a text back into
 * emoji and remainder. Each figure pairs its text with a hover text, and those without meaningful
 * data stay absent. The emoji written here must also stand in the table that the splitting
 * searches.
 */
#include "app/status_figures.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "support/size_text.hpp"

namespace zarovadav2::app {
namespace {

constexpr std::array<std::string_view, 4> kStatusEmoji = {"📊", "📝", "📁", "📂"};

StatusActivity activity_of(const AppState& state) {
  // Scanning is tested first, so it wins when both flags are set.
  if (state.scanning)
    return StatusActivity::Scanning;
  if (state.busy)
    return StatusActivity::Generating;
  return StatusActivity::Idle;
}

}  // namespace

StatusColour selection_colour(SelectionShade shade) {
  switch (shade) {
    case SelectionShade::All:
      return {0x00, 0xFF, 0x00};
    case SelectionShade::Some:
      return {0x00, 0x64, 0xC8};
    case SelectionShade::None:
      // None shares the grey after the switch, which also covers values outside the enumerators.
      break;
  }
  return {0xA0, 0xA0, 0xA0};
}

StatusFigures status_figures(const AppState& state) {
  StatusFigures figures;
  figures.activity = activity_of(state);
  const bool has_prompt = !state.prompt_text.empty();
  const tree::SelectionCounts counts = tree::selection_counts(state);
  if (has_prompt || counts.files > 0) {
    // During a scan a zero total means that counting has not delivered yet; outside a scan it is a
    // real figure and reads "0 tokens".
    std::string tokens = state.scanning && state.selection_tokens == 0
                             ? std::string("📊 Counting exact source tokens...")
                             : fmt::format("📊 {} tokens", state.selection_tokens);
    figures.tokens = StatusFigure{std::move(tokens), kTokensHover};
    if (has_prompt)
      figures.prompt_length =
          StatusFigure{fmt::format("📝 {} chars", state.prompt_text.size()), kPromptHover};
  }
  const std::size_t files = counts.files;
  const std::size_t checked = counts.checked_files;
  figures.files = StatusFigure{fmt::format("📁 {} / {}", checked, files), kFilesHover};
  // Zero is tested first so that an empty tree, 0 / 0, counts as None rather than All. With five
  // files, 5 checked give All and 2 give Some.
  figures.files_shade = checked == 0       ? SelectionShade::None
                        : checked == files ? SelectionShade::All
                                           : SelectionShade::Some;
  // Every scan counts its root folder, so a zero count means no statistics yet.
  if (state.scan_stats.total_dirs > 0) {
    figures.size = StatusFigure{support::format_size(state.scan_stats.total_bytes), kSizeHover};
    figures.directories =
        StatusFigure{fmt::format("📂 {} Dirs", state.scan_stats.total_dirs), kDirsHover};
  }
  return figures;
}

EmojiSplit split_status_emoji(std::string_view text) {
  for (std::string_view emoji : kStatusEmoji) {
    // The length test keeps the index for the space within the text. "📊 12 tokens" has a four-byte
    // emoji, so the rest starts at byte 5 with "12 tokens". That rest is a view into `text`, whose
    // storage must outlive it.
    if (text.starts_with(emoji) && text.size() > emoji.size() && text[emoji.size()] == ' ')
      return {emoji, text.substr(emoji.size() + 1)};
  }
  return {{}, text};
}

}  // namespace zarovadav2::app
