#include "generate/compression_comparison.hpp"

#include <algorithm>
#include <optional>

#include "generate/budget_fitting.hpp"
#include "generate/compat_loader.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"

namespace zarovadav2::generate {

uint64_t count_lines(std::string_view text) {
  uint64_t newlines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n')
    ++newlines;
  return newlines;
}

support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const records::ReportOptions& options, std::string_view prompt) {
  records::ReportOptions copy = options;
  copy.max_tokens.reset();
  std::optional<CompatInput> loaded;
  if (copy.execution_mode == records::ExecutionMode::Internal) {
    auto input = load_compat_files(request, copy);
    if (!input.ok())
      return std::move(input).error();
    loaded = std::move(input).value();
  }
  std::vector<CompressionRow> rows;
  for (int i = 0; i <= static_cast<int>(records::CompressionLevel::Semantic); ++i) {
    copy.compression = static_cast<records::CompressionLevel>(i);
    std::string text;
    if (loaded) {
      auto fitted = fit_token_budget(request, *loaded, copy);
      if (!fitted.ok())
        return std::move(fitted).error();
      text = std::move(fitted).value();
    } else {
      auto generated = generate_with_engine(request, copy);
      if (!generated.ok())
        return std::move(generated).error();
      text = std::move(generated->text);
    }
    text = wrap_with_prompt(std::move(text), prompt, copy);
    rows.push_back({count_generated_tokens(text, copy.model), text.size(), count_lines(text),
                    copy.compression});
  }
  return rows;
}

}  // namespace zarovadav2::generate
