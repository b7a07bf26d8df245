/*
 * Starts and cancels folder scans. start_scan refuses while other work runs, settles the report
 * options, records the folder as recent, clears what belonged to the previous tree and opens a new
 * message channel before launch_scan_thread starts the worker. The worker and state.running_task
 * share one cancel flag, which is how cancel_scan reaches a running scan. The options must be
 * settled before launch, as the scan request copies its filters from them.
 */
#include "app/scan_actions.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/window_wake.hpp"
#include "generate/options_from_config.hpp"
#include "records/config.hpp"
#include "records/project_state.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "tree/path_map.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app::actions {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

// Compares the path keys first, which needs no disk access, and resolves links and relative parts
// only when they differ. A path that cannot be resolved, such as a deleted folder, counts as
// different.
bool same_folder(const std::filesystem::path& left, const std::filesystem::path& right) {
  if (tree::path_key(left) == tree::path_key(right))
    return true;
  std::error_code error;
  const std::filesystem::path left_canonical = std::filesystem::canonical(left, error);
  if (error)
    return false;
  const std::filesystem::path right_canonical = std::filesystem::canonical(right, error);
  return !error && tree::path_key(left_canonical) == tree::path_key(right_canonical);
}

// Starts from the settings' defaults and lets the folder's saved options replace them as a whole.
// A failed load is treated like a folder with nothing saved. Backend and execution mode are set
// last, so they override both sources.
records::ReportOptions options_for_new_folder(const AppState& state,
                                              const std::filesystem::path& folder) {
  records::ReportOptions options = generate::report_options_from_config(state.config);
  support::Result<std::optional<records::ProjectState>> saved = records::load_project_state(folder);
  if (saved.ok() && *saved)
    options = (*saved)->report_options;
  options.backend = records::ContextBackend::Condensa;
  options.execution_mode = records::ExecutionMode::Internal;
  return options;
}

void clear_folder_state(AppState& state) {
  state.tree.clear();
  // Marks previews still loading for the old tree as outdated, so take_preview_results discards
  // them even when their node index exists in the new tree.
  ++state.tree_generation;
  state.root_node.reset();
  state.preview_node.reset();
  state.scan_stats = {};
  state.preview_data.reset();
  state.orphan_nodes.clear();
  state.path_index.clear();
  state.file_token_counts.clear();
  state.secret_flagged_paths.clear();
  state.secret_findings.clear();
  state.findings_report_path.reset();
  state.show_findings_window = false;
  // The optional and the pointer inside it can each be empty. The flag is raised before it is let
  // go, since afterwards the state has no way to stop that scan.
  if (state.secret_scan_cancel) {
    if (*state.secret_scan_cancel)
      (*state.secret_scan_cancel)->store(true);
    state.secret_scan_cancel.reset();
  }
  state.secret_scan_running = false;
  state.selection_tokens = 0;
}

// The configured path wins, and the environment variable is read only without one. The result
// affects nothing but the log. With the error code, a missing path yields false instead of an
// exception.
void check_external_scan_tool(const AppState& state) {
  std::optional<std::filesystem::path> tool = state.config.external_scan_cli_path;
  if (!tool) {
    const char* variable = std::getenv("PARCELON_SCAN_CLI_PATH");
    if (!variable)
      return;
    tool = std::filesystem::path(variable);
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*tool, error))
    kLog.warn(
        "External CLI path '{}' was configured but does not point to a file. Falling back to "
        "built-in scanner.",
        support::path_to_text_lossy(*tool));
}

std::string folder_display_name(const std::filesystem::path& folder) {
  const std::string name = support::path_display_name(folder);
  return name == support::kInvalidPathName ? support::path_to_text_lossy(folder) : name;
}

}  // namespace

void start_scan(AppState& state, const std::filesystem::path& folder) {
  // Returns before anything is changed, so the open folder and its tree stay as they were.
  if (state.scanning || state.busy) {
    kLog.warn("Cannot start scan: Another background task is running.");
    state.status_text = "Busy with another task (scan/report).";
    state.status_kind = StatusKind::Warning;
    return;
  }
  kLog.info("Starting scan for directory: {}", support::path_to_text_lossy(folder));
  // Has to run before root_folder is overwritten below, or every folder would look the same as the
  // open one. Scanning the same folder again keeps the options chosen in the window.
  if (!state.root_folder || !same_folder(*state.root_folder, folder))
    state.report_options = options_for_new_folder(state, folder);
  state.root_folder = folder;

  records::add_recent_project(state.config, folder);
  if (support::Result<void> saved = records::save_config(state.config); !saved.ok())
    kLog.error("Failed to save config after adding recent project: {}", saved.error().message());

  clear_folder_state(state);
  state.scanning = true;
  state.scan_started_at = std::chrono::steady_clock::now();
  auto [sender, receiver] = support::make_channel<scan::ScanMessage>();
  state.scan_receiver = std::move(receiver);
  // Set before the thread starts, so even the first message can wake the window.
  state.scan_receiver->set_wake(&wake_window);

  check_external_scan_tool(state);
  state.scan_backend = "condensa";
  kLog.info("Using Condensa metadata scan backend.");
  state.status_text = fmt::format("Scanning {} via Condensa...", folder_display_name(folder));
  state.status_kind = StatusKind::Info;

  launch_scan_thread(state, folder, std::move(sender), false);
}

void launch_scan_thread(AppState& state, const std::filesystem::path& folder,
                        scan::ScanSender sender, bool cancelled) {
  scan::ScanRequest request;
  request.sender = std::move(sender);
  request.root = folder;
  // Passing true for cancelled starts the scan with its flag already raised.
  request.cancel = std::make_shared<std::atomic<bool>>(cancelled);
  request.include_hidden = state.report_options.include_hidden;
  request.respect_gitignore = state.report_options.respect_gitignore;
  request.use_default_ignores = state.report_options.use_default_ignores;
  request.include_tests = state.report_options.include_tests;
  request.include_docs = state.report_options.include_docs;
  // Copied before the request is moved away, because the move would leave its pointer empty and
  // the task without a flag.
  scan::CancelFlag cancel = request.cancel;
  std::thread thread = scan::start_scan_thread(std::move(request));
  state.running_task =
      BackgroundTask{BackgroundTask::Scan{ReleasedThread(std::move(thread)), std::move(cancel)}};
}

// Only raises the flag: scanning and running_task stay set, so start_scan keeps refusing until the
// scan's end has been handled. A running task of another kind is left alone.
void cancel_scan(AppState& state) {
  BackgroundTask::Scan* scan =
      state.running_task ? std::get_if<BackgroundTask::Scan>(&state.running_task->kind) : nullptr;
  if (!scan || !scan->cancel) {
    kLog.warn("No active scan to cancel.");
    return;
  }
  kLog.info("Requesting scan cancellation...");
  scan->cancel->store(true);
  state.status_text = "Scan cancellation requested...";
}

}  // namespace zarovadav2::app::actions
