#include "app/helpers.hpp"

#include <cstddef>
#include <string>

#include "condensa/tokens.hpp"
#include "support/atomic_file.hpp"

namespace zarovadav2::app {
namespace {

// Counts one file afresh; an unreadable or non-UTF-8 file gets the record that makes the next
// recount try again.
scan::FileTokenCounts count_file_now(const std::filesystem::path& path) {
  support::Result<std::string> text = support::read_file_utf8(path);
  if (!text.ok())
    return scan::FileTokenCounts{std::nullopt, std::nullopt, 0};
  const condensa::AllModelCounts counts = condensa::count_all_models(*text);
  return scan::FileTokenCounts{counts.o200k, counts.claude, counts.o200k};
}

std::uint32_t figure_of(const scan::FileTokenCounts& counts, records::TokenizerModel model) {
  return stored_token_figure(counts, model).value_or(0);
}

}  // namespace

std::optional<std::uint32_t> stored_token_figure(const scan::FileTokenCounts& counts,
                                                 records::TokenizerModel model) {
  std::optional<std::uint32_t> figure =
      model == records::TokenizerModel::Claude ? counts.claude : counts.primary;
  if (!figure)
    figure = counts.fallback;
  if (!figure || *figure == 0)
    return std::nullopt;
  return figure;
}

void recount_selection_tokens(AppState& state) {
  const records::TokenizerModel model =
      state.options_draft ? state.options_draft->model : state.report_options.model;
  // Read through a const view: a lookup must not count as a change of the map.
  const scan::FileTokenMap& stored_counts = state.file_token_counts;
  TokenFigureCache& cache = state.token_figures;
  if (cache.model != model || cache.counts_revision != stored_counts.revision() ||
      cache.nodes != state.tree.data() || cache.figures.size() > state.tree.size()) {
    cache.figures.clear();
    cache.model = model;
    cache.nodes = state.tree.data();
  }
  cache.figures.resize(state.tree.size(), 0);

  std::uint64_t total = 0;
  for (std::size_t index = 0; index < state.tree.size(); ++index) {
    const tree::TreeNode& node = state.tree[index];
    if (node.is_dir || node.check != records::CheckState::Checked)
      continue;
    if (const std::uint32_t known = cache.figures[index]; known != 0) {
      total += known;
      continue;
    }
    std::string key = tree::path_key(node.path);
    if (const scan::FileTokenCounts* stored = stored_counts.find_key(key)) {
      if (std::optional<std::uint32_t> figure = stored_token_figure(*stored, model)) {
        cache.figures[index] = *figure;
        total += *figure;
        continue;
      }
    }
    scan::FileTokenCounts counted = count_file_now(node.path);
    const std::uint32_t figure = figure_of(counted, model);
    cache.figures[index] = figure;
    total += figure;
    state.file_token_counts.insert_or_assign_key(std::move(key), counted);
  }
  // The only changes of the map since the check above are this walk's own records, whose
  // figures the cache holds already.
  cache.counts_revision = stored_counts.revision();
  state.selection_tokens = total;
  ++state.selection_revision;
}

}  // namespace zarovadav2::app
