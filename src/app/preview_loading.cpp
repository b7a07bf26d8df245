/*
 * Connects the window state to the preview loader in both directions. start_preview_load hands
 * over the tree, settings and sender with the current tree generation, and take_preview_results
 * later accepts a result only if it still fits the selection and that generation. Without a sender
 * or receiver the matching function does nothing.
 */
#include "app/preview_loading.hpp"

#include <span>

#include "preview/preview_load.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kMessageLog("zarovadav2::app::message_handling");

}  // namespace

std::shared_ptr<const preview::TextLayouter> preview_layouter(const AppState& state) {
  if (state.highlighting.layouter)
    return state.highlighting.layouter;
  // One shared instance, built on the first call that needs it and reused afterwards.
  static const auto plain = std::make_shared<const preview::PlainTextLayouter>();
  return plain;
}

void start_preview_load(AppState& state, std::size_t node) {
  if (!state.preview_sender)
    return;
  preview::PreviewLoadInputs inputs;
  inputs.nodes = std::span<const tree::TreeNode>(state.tree);
  inputs.node_index = node;
  inputs.stored = state.preview_data.get();
  inputs.config = &state.config;
  inputs.sender = &*state.preview_sender;
  inputs.layouter = preview_layouter(state);
  inputs.tree_generation = state.tree_generation;
  // Other outcomes leave the stored preview in place.
  if (preview::start_preview_load(inputs) == preview::PreviewLoadOutcome::Directory)
    state.preview_data.reset();
}

void take_preview_results(AppState& state) {
  if (!state.preview_receiver)
    return;
  while (true) {
    support::ReceiveResult<preview::PreviewResult> received = state.preview_receiver->try_receive();
    // An empty queue ends the loop here, so the window never waits.
    if (received.status != support::ReceiveStatus::Received)
      return;
    preview::PreviewResult& result = *received.value;
    // The generation matters because node indexes restart with each tree: node 5 of the old folder
    // is not node 5 of the new one.
    if (preview::preview_result_is_current(result, state.preview_node, state.tree_generation)) {
      kMessageLog.trace("Received preview for selected node {}", result.node_index);
      state.preview_data = std::move(result.data);
    } else if (result.tree_generation != state.tree_generation) {
      kMessageLog.trace("Received preview for node {} of an earlier tree. Ignoring.",
                        result.node_index);
    } else {
      kMessageLog.trace("Received preview for node {}, but node {} is selected. Ignoring.",
                        result.node_index, preview::selected_node_text(state.preview_node));
    }
  }
}

}  // namespace zarovadav2::app
