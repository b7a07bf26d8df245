/*
 * Measures one block at each compression level and returns a row of tokens, bytes and lines for
 * each. Both public entry points end in `compare_levels`, which first asks `measured_rows` for
 * figures taken straight from the loaded files. A level without such figures is generated as text,
 * wrapped with the prompt and counted. Without loaded files, each level goes through the engine.
 */
#include "generate/compression_comparison.hpp"

#include <algorithm>

#include "generate/budget_fitting.hpp"
#include "generate/compat_format.hpp"
#include "generate/compat_loader.hpp"
#include "generate/context_summary.hpp"
#include "generate/entry_tokens.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"

namespace zarovadav2::generate {

// "a\nb" has one newline and text after it, so 1 + 1 = 2 lines; "a\n" stays at 1. The empty check
// must come first, as `back()` needs a character.
uint64_t count_lines(std::string_view text) {
  uint64_t newlines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n')
    ++newlines;
  return newlines;
}

namespace {

// Every level's options: the given ones at that level, without a budget.
std::vector<records::ReportOptions> level_options(const records::ReportOptions& options) {
  std::vector<records::ReportOptions> levels;
  // Counts from 0 up to the value of `Semantic`, so a level numbered after it would get no row.
  for (int i = 0; i <= static_cast<int>(records::CompressionLevel::Semantic); ++i) {
    records::ReportOptions copy = options;
    copy.max_tokens.reset();
    copy.compression = static_cast<records::CompressionLevel>(i);
    levels.push_back(copy);
  }
  return levels;
}

// Each level's row measured file by file from `loaded`, without laying the blocks out, all levels
// in one pass over the files; none where the counts do not allow it.
std::vector<std::optional<BlockMeasure>> measured_rows(
    const ContextRequest& request, const CompatInput& loaded,
    const std::vector<records::ReportOptions>& levels, std::string_view prompt) {
  std::vector<std::string> openings;
  std::vector<std::string> wrapped;
  std::vector<MeasuredLevel> measured;
  for (const records::ReportOptions& copy : levels) {
    openings.push_back(context_summary(request, copy));
    // Wrapping an empty text leaves just what the prompt puts around a block, which is split below
    // into the parts before and after it.
    wrapped.push_back(wrap_with_prompt(std::string(), prompt, copy));
  }
  // A second loop, because `around` points into `wrapped`: growing that vector afterwards could
  // move a short string and leave the view dangling.
  for (size_t k = 0; k < levels.size(); ++k) {
    const std::string_view around = wrapped[k];
    const size_t offset = wrapped_text_offset(prompt, levels[k]);
    measured.push_back(
        {levels[k].compression, openings[k], around.substr(0, offset), around.substr(offset)});
  }
  // The levels differ only in `compression`, so the first one's check, format and model hold for
  // all.
  const records::ReportOptions& first = levels.front();
  return measure_compat_levels(loaded, first.security_check, first.format, measured, first.model);
}

// The rows, rendered from `loaded` in process or, without it, by the external engine tool.
support::Result<std::vector<CompressionRow>> compare_levels(const ContextRequest& request,
                                                            const CompatInput* loaded,
                                                            const records::ReportOptions& options,
                                                            std::string_view prompt) {
  const std::vector<records::ReportOptions> levels = level_options(options);
  // Starts with none for each level, so without `loaded` no level is skipped below.
  std::vector<std::optional<BlockMeasure>> measured(levels.size());
  if (loaded)
    measured = measured_rows(request, *loaded, levels, prompt);
  std::vector<CompressionRow> rows;
  for (size_t k = 0; k < levels.size(); ++k) {
    const records::ReportOptions& copy = levels[k];
    // Decided level by level: measured and rendered rows can mix, yet stay in level order.
    if (measured[k]) {
      rows.push_back(
          {measured[k]->tokens, measured[k]->bytes, measured[k]->lines, copy.compression});
      continue;
    }
    std::string text;
    // Each level's layout counts its files' entries as it writes them.
    std::optional<BlockTokens> tokens;
    if (loaded) {
      auto fitted = fit_token_budget(request, *loaded, copy, nullptr, &tokens);
      // One failing level ends the comparison, and the rows gathered so far are dropped.
      if (!fitted.ok())
        return std::move(fitted).error();
      text = std::move(fitted).value();
    } else {
      auto generated = generate_with_engine(request, copy);
      if (!generated.ok())
        return std::move(generated).error();
      text = std::move(generated->text);
      tokens = generated->tokens;
    }
    text = wrap_with_prompt(std::move(text), prompt, copy);
    // Counted after wrapping, so the prompt is included; the offset tells where the block's text
    // begins.
    const uint32_t counted =
        count_block_tokens(text, wrapped_text_offset(prompt, copy), tokens, copy.model);
    rows.push_back({counted, text.size(), count_lines(text), copy.compression});
  }
  return rows;
}

}  // namespace

support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const records::ReportOptions& options, std::string_view prompt) {
  if (options.execution_mode != records::ExecutionMode::Internal)
    return compare_levels(request, nullptr, options, prompt);
  auto input = load_compat_files(request, options);
  if (!input.ok())
    return std::move(input).error();
  // The rows hold only numbers and a level, so `input` can go once this returns.
  return compare_levels(request, &*input, options, prompt);
}

// `execution_mode` is not consulted here.
support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const CompatInput& loaded, const records::ReportOptions& options,
    std::string_view prompt) {
  return compare_levels(request, &loaded, options, prompt);
}

}  // namespace zarovadav2::generate
