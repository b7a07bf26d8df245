#include "app/helpers.hpp"

#include <string>

#include "condensa/tokens.hpp"
#include "support/atomic_file.hpp"

namespace zarovadav2::app {
namespace {

// Counts one file afresh; an unreadable or non-UTF-8 file gets the record that makes the next
// recount try again.
fs::FileTokenCounts count_file_now(const std::filesystem::path& path) {
  Result<std::string> text = support::read_file_utf8(path);
  if (!text.ok())
    return fs::FileTokenCounts{std::nullopt, std::nullopt, 0};
  const condensa::AllModelCounts counts = condensa::count_all_models(*text);
  return fs::FileTokenCounts{counts.o200k, counts.claude, counts.o200k};
}

std::uint32_t figure_of(const fs::FileTokenCounts& counts, TokenizerModel model) {
  return stored_token_figure(counts, model).value_or(0);
}

}  // namespace

std::optional<std::uint32_t> stored_token_figure(const fs::FileTokenCounts& counts,
                                                 TokenizerModel model) {
  std::optional<std::uint32_t> figure =
      model == TokenizerModel::Claude ? counts.claude : counts.primary;
  if (!figure)
    figure = counts.fallback;
  if (!figure || *figure == 0)
    return std::nullopt;
  return figure;
}

void recount_selection_tokens(AppState& state) {
  const TokenizerModel model =
      state.options_draft ? state.options_draft->model : state.report_options.model;
  std::uint64_t total = 0;
  for (const TreeNode& node : state.tree) {
    if (node.is_dir || node.check != CheckState::Checked)
      continue;
    std::string key = path_key(node.path);
    if (const fs::FileTokenCounts* stored = state.file_token_counts.find_key(key)) {
      if (std::optional<std::uint32_t> figure = stored_token_figure(*stored, model)) {
        total += *figure;
        continue;
      }
    }
    fs::FileTokenCounts counted = count_file_now(node.path);
    total += figure_of(counted, model);
    state.file_token_counts.insert_or_assign_key(std::move(key), counted);
  }
  state.selection_tokens = total;
}

}  // namespace zarovadav2::app
