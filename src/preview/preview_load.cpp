/*
 * Decides whether a selected node needs a new preview, and posts a job to the pool if so. Results
 * arrive later through the sender, and `preview_result_is_current` tells whether one still matches
 * the tree and the selection.
 */
#include "preview/preview_load.hpp"

#include <fmt/format.h>

#include <utility>

#include "preview/preview_log.hpp"
#include "preview/preview_worker.hpp"
#include "preview/worker_pool.hpp"

namespace zarovadav2::preview {
// The index alone identifies the node, so `stored` has to belong to the same tree as `node_index`.
// A text preview without a theme name never matches.
bool stored_preview_serves(const PreviewData& stored, std::size_t node_index,
                           std::string_view current_theme_name) {
  if (stored.node_index != node_index)
    return false;
  if (!stored.content.is_text())
    return true;
  return stored.theme_name.has_value() && *stored.theme_name == current_theme_name;
}

PreviewLoadOutcome start_preview_load(const PreviewLoadInputs& inputs) {
  // Runs before the node is indexed, and also covers an empty tree.
  if (inputs.node_index >= inputs.nodes.size()) {
    kHelpersLog.warn("Attempted to load preview for invalid node ID: {}", inputs.node_index);
    return PreviewLoadOutcome::InvalidNode;
  }
  const tree::TreeNode& node = inputs.nodes[inputs.node_index];
  if (node.is_dir)
    return PreviewLoadOutcome::Directory;
  // The theme name is asked for only when a stored text of this node makes it matter: for the
  // "system" setting it asks the desktop, which the window thread should not do on every click.
  const bool stored_text_here = inputs.stored != nullptr &&
                                inputs.stored->node_index == inputs.node_index &&
                                inputs.stored->content.is_text();
  // When the name is not fetched, `stored_preview_serves` is either not called or returns before
  // comparing themes.
  const std::string current_theme =
      stored_text_here ? inputs.layouter->theme_name(inputs.config->theme) : std::string();
  if (inputs.stored != nullptr &&
      stored_preview_serves(*inputs.stored, inputs.node_index, current_theme)) {
    kHelpersLog.trace("Preview cache hit for node {}", inputs.node_index);
    return PreviewLoadOutcome::Reused;
  }
  kHelpersLog.trace("Initiating preview load for node {}", inputs.node_index);
  PreviewJob job{*inputs.sender,  *inputs.config,    node.path,
                 inputs.layouter, inputs.node_index, inputs.tree_generation};
  // The lambda is `mutable` so that the worker can take the job by move.
  PreviewPool::post([job = std::move(job)]() mutable { preview_worker(std::move(job)); });
  return PreviewLoadOutcome::Posted;
}

std::string selected_node_text(std::optional<std::size_t> preview_node) {
  return preview_node ? fmt::format("Some({})", *preview_node) : std::string("None");
}

bool preview_result_is_current(const PreviewResult& result, std::optional<std::size_t> preview_node,
                               std::uint64_t tree_generation) {
  // With nothing selected the comparison is false. A result for node 7 of generation 3 is also
  // rejected under generation 4, even if node 7 is selected again.
  return result.tree_generation == tree_generation && preview_node == result.node_index;
}

}  // namespace zarovadav2::preview
