#pragma once

// Starting a preview load: what it reads from the window's state and the job it hands to the pool.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "preview/preview_result.hpp"
#include "preview/text_layout.hpp"
#include "records/config.hpp"
#include "support/channel.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::preview {

// What a preview load starts from: read access to the window's fields, nothing kept.
struct PreviewLoadInputs {
  std::span<const tree::TreeNode> nodes;  // the tree the index addresses
  std::size_t node_index = 0;
  // The preview on show, or null when there is none (or its lock could not be taken at once,
  // which counts as a miss).
  const PreviewData* stored = nullptr;
  const records::AppConfig* config = nullptr;              // copied into the job; never null
  const support::Sender<PreviewResult>* sender = nullptr;  // cloned into the job; never null
  std::shared_ptr<const TextLayouter> layouter;            // shared with the job; never null
  // Which tree `nodes` is: the window counts up each time a scan replaces its tree, and keeps
  // only results of its current count (an index of an old tree may name another file now).
  std::uint64_t tree_generation = 0;
};

enum class PreviewLoadOutcome {
  InvalidNode,  // logged; the caller leaves its stored preview as it is
  Directory,    // the caller drops its stored preview; nothing was started
  Reused,       // the stored preview stays; nothing was started
  Posted,       // a job is on the pool; the stored preview stays until a result replaces it
};

// True when the stored preview serves for `node_index`: a text preview only when it was built
// for `current_theme_name` (byte for byte), any other kind (image, error, unsupported) always.
bool stored_preview_serves(const PreviewData& stored, std::size_t node_index,
                           std::string_view current_theme_name);

// The load start the window calls on its own thread while it draws, after it has set
// `preview_node` where that is its intent. In order:
// 1. `node_index` is not below the node count: warning "Attempted to load preview for invalid
//    node ID: {}", InvalidNode.
// 2. The node is a folder: Directory (no job, no log line): the caller sets its preview to none.
// 3. A stored preview that `stored_preview_serves` (theme name from the layouter for the
//    setting `config->theme`): trace "Preview cache hit for node {}", Reused.
// 4. Trace "Initiating preview load for node {}"; a `PreviewJob` with copies of the settings and
//    the node's path, a clone of the sender, the layouter, the index and the tree generation is
//    posted, fire and forget, to the process-wide preview pool: Posted. Earlier jobs are not
//    cancelled; each sends its own result.
// Log target `zarovadav2::app::helpers`. Reads no file and never waits.
PreviewLoadOutcome start_preview_load(const PreviewLoadInputs& inputs);

// How the window names its selected node in its drop trace line: "None" or "Some(7)".
std::string selected_node_text(std::optional<std::size_t> preview_node);

// The window keeps a result only when it is for its tree and for the node now selected.
bool preview_result_is_current(const PreviewResult& result, std::optional<std::size_t> preview_node,
                               std::uint64_t tree_generation);

}  // namespace zarovadav2::preview
