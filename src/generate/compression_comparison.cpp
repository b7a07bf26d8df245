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

uint64_t count_lines(std::string_view text) {
  uint64_t newlines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n')
    ++newlines;
  return newlines;
}

namespace {

// The rows, rendered from `loaded` in process or, without it, by the external engine tool.
support::Result<std::vector<CompressionRow>> compare_levels(const ContextRequest& request,
                                                            const CompatInput* loaded,
                                                            const records::ReportOptions& options,
                                                            std::string_view prompt) {
  records::ReportOptions copy = options;
  copy.max_tokens.reset();
  std::vector<CompressionRow> rows;
  for (int i = 0; i <= static_cast<int>(records::CompressionLevel::Semantic); ++i) {
    copy.compression = static_cast<records::CompressionLevel>(i);
    if (loaded) {
      // Measured file by file, without laying the block out, where the counts allow it.
      const std::string wrapped = wrap_with_prompt(std::string(), prompt, copy);
      const size_t offset = wrapped_text_offset(prompt, copy);
      const std::string_view around = wrapped;
      const std::optional<BlockMeasure> measured = measure_compat(
          *loaded, copy.security_check, copy.format, copy.compression, copy.model,
          context_summary(request, copy), around.substr(0, offset), around.substr(offset));
      if (measured) {
        rows.push_back({measured->tokens, measured->bytes, measured->lines, copy.compression});
        continue;
      }
    }
    std::string text;
    // Each level's layout counts its files' entries as it writes them.
    std::optional<BlockTokens> tokens;
    if (loaded) {
      auto fitted = fit_token_budget(request, *loaded, copy, nullptr, &tokens);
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
  return compare_levels(request, &*input, options, prompt);
}

support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const CompatInput& loaded, const records::ReportOptions& options,
    std::string_view prompt) {
  return compare_levels(request, &loaded, options, prompt);
}

}  // namespace zarovadav2::generate
