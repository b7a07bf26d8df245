#pragma once

// The window's side of the file preview: starting a load for a node of the shown tree, and
// taking the finished previews off the preview channel. Window thread only.

#include <cstddef>
#include <memory>

#include "app/state.hpp"
#include "preview/text_layout.hpp"

namespace zarovadav2::app {

// The layouter text previews are built with: the state's own, else the plain one.
std::shared_ptr<const preview::TextLayouter> preview_layouter(const AppState& state);

// Starts the preview of `node` (`preview::start_preview_load` over the state's tree, stored
// preview, settings, sender, layouter and tree generation). A folder drops the stored preview;
// an index past the tree is logged and changes nothing. Callers set `preview_node` first where
// that is their intent; this never changes it. Log target `zarovadav2::app::helpers`.
void start_preview_load(AppState& state, std::size_t node);

// Takes every waiting result off the preview channel without blocking. A result for the shown
// tree and for `preview_node` replaces the stored preview (its texture, if any, is released with
// the old one): trace "Received preview for selected node {}". A result of an earlier tree:
// trace "Received preview for node {} of an earlier tree. Ignoring."; for another node: trace
// "Received preview for node {}, but node {} is selected. Ignoring." (None or Some(n)). Log
// target `zarovadav2::app::message_handling`. Requests no repaint of its own.
void take_preview_results(AppState& state);

}  // namespace zarovadav2::app
