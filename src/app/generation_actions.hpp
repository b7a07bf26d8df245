#pragma once

// The actions that turn the checked files into output (Generate Context, Copy, the compression
// comparison, the live preview), and the generation request they are built from.

#include <filesystem>
#include <optional>
#include <vector>

#include "app/state.hpp"
#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::app {

// The opened folder and the checked files of the tree as a request: folder-relative paths with
// forward slashes, sorted by bytes, unique. Pure.
// Errors: "Cannot generate context: No directory is currently open.", "No files are selected."
support::Result<generate::ContextRequest> prepare_generation_request(
    const std::optional<std::filesystem::path>& folder, const std::vector<tree::TreeNode>& tree);

// The message boxes, the save dialog and the clipboard of the state (the system's when unset).
Desktop& desktop_of(AppState& state);

namespace actions {

// The arms of `process_actions` that turn the checked files into output, window thread only.
// Each refuses while a scan or task runs ("Busy with another task (scan/report)." with the
// warning "Cannot {generate context|copy report|...}: Another background task is running.") and
// without an open folder ("No directory open to generate context from." and the like). Failures
// show an error box through `desktop_of`.

// Condensa: starts "condensa_generator" writing `<folder>/.prcl/context_block.md`; a request
// that cannot be prepared records `context_generation_failed` ("prepare"). Legacy: asks for the
// report's path and starts "report_generator".
void generate_report(AppState& state, const records::ReportOptions& options);
// Generates on the window thread and puts the block on the clipboard.
void copy_report(AppState& state, const records::ReportOptions& options);
// Starts "compression_token_comparison"; the previous rows go at once.
void compare_compression_tokens(AppState& state, const records::ReportOptions& options);
// Starts "live_context_preview"; skipped silently while busy or without a folder.
void refresh_live_preview(AppState& state, const records::ReportOptions& options);

}  // namespace actions
}  // namespace zarovadav2::app
