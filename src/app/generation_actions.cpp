/*
 * Serves the window's requests for output from the checked files, either in place or on a named
 * background thread. An entry point first refuses while a scan or task runs or no folder is open,
 * then builds its input from the tree on the calling thread. The background paths set state.busy
 * before they start a job and give it its own copies, so it does not read AppState, and a task
 * sender to report through. The copy paths finish before they return: they store the text in the
 * state and copy it from there to the clipboard.
 */
#include "app/generation_actions.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/background_tasks.hpp"
#include "app/findings_report.hpp"
#include "app/generated_context.hpp"
#include "app/saving.hpp"
#include "generate/context_summary.hpp"
#include "generate/entry_tokens.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "report/project_report.hpp"
#include "report/scan_report_stats.hpp"
#include "support/log.hpp"
#include "support/named_thread.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"
#include "tree/selection.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");
constexpr support::log::Logger kReportLog("zarovadav2::report::generator");

constexpr std::string_view kBusyStatus = "Busy with another task (scan/report).";

// True means the caller must return at once: the refusal is already logged and shown. Either flag
// is enough, so a running scan blocks output just as a running job does.
bool refused_busy(AppState& state, std::string_view what) {
  if (!state.scanning && !state.busy)
    return false;
  kLog.warn("Cannot {}: Another background task is running.", what);
  state.status_text = std::string(kBusyStatus);
  return true;
}

// Both the folder and its root node are required. A folder whose root node has not been inserted
// yet is refused too, and callers that get past this check may dereference state.root_folder.
bool refused_no_folder(AppState& state, std::string_view status, std::string_view warning) {
  if (state.root_folder && state.root_node)
    return false;
  state.status_text = std::string(status);
  kLog.warn("{}", warning);
  return true;
}

std::string_view level_name(records::CompressionLevel level) {
  return records::variant_name(level);
}

// The enum's value is the index, so the array must keep the order of the enumerators: value 0
// gives "md" and value 5 gives "json". A new format needs its entry here at the matching position.
std::string_view format_extension(records::OutputFormat format) {
  static constexpr std::string_view kExtensions[] = {"md", "html", "txt", "xml", "toon", "json"};
  return kExtensions[static_cast<std::size_t>(format)];
}

// Starts the thread first and then puts its handle into the state's single task slot. The body may
// still run after the calling action has returned, so it must own what it uses; the callers
// capture by value or by move for that reason.
template <typename Body>
void start_job(AppState& state, std::string name, std::string_view failure, Body&& body) {
  std::thread thread =
      support::start_named_thread(std::move(name), failure, std::forward<Body>(body));
  // Replacing the slot lets any earlier thread run on: handles are never joined.
  state.running_task = BackgroundTask{BackgroundTask::Job{ReleasedThread(std::move(thread))}};
}

// The clipboard a job copies its block to: the window's own desktop services.
std::shared_ptr<Desktop> clipboard_of(AppState& state) {
  desktop_of(state);  // sets up the system services when none were given
  // Sharing ownership keeps the desktop alive for the job even if the state lets go of it first.
  return state.desktop;
}

// Gives the job its own copy of the sender. Without one the job could not report back, so a
// missing sender ends the program before the job starts.
TaskSender task_sender(const AppState& state) {
  if (!state.task_sender) {
    kLog.error("Task sender should exist");
    std::abort();
  }
  return *state.task_sender;
}

void fail_with_box(AppState& state, std::string_view title, std::string message) {
  kLog.error("{}", message);
  state.status_text = message;
  desktop_of(state).show_error(title, message);
}

// Directories carry a check state too but are left out: a checked folder with three checked files
// counts 3, not 4.
std::size_t checked_file_count(const std::vector<tree::TreeNode>& tree) {
  return static_cast<std::size_t>(
      std::count_if(tree.begin(), tree.end(), [](const tree::TreeNode& n) {
        return !n.is_dir && n.check == records::CheckState::Checked;
      }));
}

// The folder's last named component, so "/srv/project/" names project as "/srv/project" does.
std::string default_report_name(const std::filesystem::path& folder, records::OutputFormat format) {
  const std::optional<std::string_view> name = support::last_named_component(folder.native());
  // A folder without a named component, or with a name that is not valid UTF-8, falls back to
  // "codebase". For "/srv/project" and the extension "html" the result is "project_report.html".
  const bool usable = name && support::is_valid_utf8(*name);
  return fmt::format("{}_report.{}", usable ? *name : std::string_view("codebase"),
                     format_extension(format));
}

// The tree as the report reads it; the nodes live as long as the collection runs.
support::Result<report::ReportData> collect_from_state(const AppState& state,
                                                       const records::ReportOptions& options) {
  std::vector<report::ReportNode> nodes;
  nodes.reserve(state.tree.size());
  // Each node is copied, unchecked ones and directories included, and in the same order: children
  // and root_node are indexes into this list, so leaving a node out would make them point at the
  // wrong entries.
  for (const tree::TreeNode& node : state.tree) {
    report::ReportNode copy;
    copy.path = node.path;
    copy.size_text = node.size_text;
    if (node.modified)
      copy.modified = support::SystemTime(*node.modified);
    copy.is_dir = node.is_dir;
    copy.is_binary = node.is_binary;
    copy.children = node.children;
    copy.check = node.check;
    nodes.push_back(std::move(copy));
  }
  // The window always holds the scan's statistics: a fresh, empty record until a scan fills it.
  const report::ReportStats stats = report::report_stats_from_scan(state.scan_stats);
  report::ReportSource source;
  source.root_folder = state.root_folder;
  source.tree = report::ReportTree{nodes, state.root_node};
  // The settings' limit, as the file preview's: the options may come from a saved project state,
  // whose limit is not the user's.
  source.max_file_size_preview = state.config.max_file_size_preview;
  source.scan_stats = &stats;
  return report::collect_report_data(source, options);
}

// Records a request that failed before a job existed, so no job can report it. Enum values go in
// as their variant names.
void record_prepare_failure(AppState& state, const records::ReportOptions& options) {
  metrics::MetricDetails details;
  details["error_category"] = "prepare";
  details["backend"] = std::string(records::variant_name(options.backend));
  details["execution_mode"] = std::string(records::variant_name(options.execution_mode));
  metrics::record_metric(state.metrics, "context_generation_failed", std::nullopt,
                         std::move(details));
}

// The request is prepared before busy is set, so a failed preparation returns with the window free
// for the next action. Only then are the save taken, the run recorded and the job started.
void generate_context(AppState& state, const records::ReportOptions& options) {
  if (refused_busy(state, "generate context") ||
      refused_no_folder(state, "No directory open to generate context from.",
                        "Context generation attempted with no directory open."))
    return;
  support::Result<generate::ContextRequest> request =
      prepare_generation_request(state.root_folder, state.tree);
  if (!request.ok()) {
    std::string message =
        fmt::format("Failed to prepare context request: {}", request.error().message());
    kLog.error("{}", message);
    record_prepare_failure(state, options);
    state.status_text = message;
    desktop_of(state).show_error("Context Generation Failed", message);
    return;
  }
  // What the save writes is taken now; the job writes it before it generates, so this frame does
  // not wait for the disk.
  std::optional<ProjectStateSave> save = take_project_state(state);
  const std::filesystem::path output = context_block_path(request->root);
  state.status_text =
      fmt::format("Generating context to {} (compression: {}, token budget: {})...",
                  support::path_to_text_lossy(output), level_name(options.compression),
                  generate::token_budget_label(options.max_tokens));
  state.busy = true;
  // The file count is read here, before the request is moved into the job. It is the number of
  // unique paths, whereas the report action counts checked nodes.
  state.generation_run = GenerationRun{options, std::chrono::steady_clock::now(),
                                       request->paths.size(), options.auto_copy_to_clipboard};
  // The lambda is mutable so that it can move its captures on into the task. An empty save means
  // there is nothing to write, and generation starts directly.
  start_job(state, "condensa_generator", "Failed to spawn Condensa generator thread",
            [sender = task_sender(state), request = std::move(request).value(),
             prompt = state.prompt_text, options, save = std::move(save),
             clipboard = clipboard_of(state)]() mutable {
              if (save)
                write_project_state(*save);
              run_generate_task(std::move(sender), std::move(request), std::move(prompt),
                                std::move(options), std::move(clipboard));
            });
}

// Asks for the target path before it sets busy or collects the tree, so a cancelled dialog leaves
// only a status text behind.
void generate_legacy_report(AppState& state, const records::ReportOptions& options) {
  if (refused_busy(state, "generate report") ||
      refused_no_folder(state, "No directory open to generate report from.",
                        "Generate report attempted with no directory open."))
    return;
  const std::string filter = fmt::format("{} Report", records::variant_name(options.format));
  std::optional<std::filesystem::path> path =
      desktop_of(state).save_file(filter, format_extension(options.format),
                                  default_report_name(*state.root_folder, options.format));
  if (!path) {
    state.status_text = "Report generation cancelled.";
    return;
  }
  state.status_text = "Generating report in background...";
  // From here on the action counts as running, although the collection below still happens on the
  // calling thread. The job receives the collected data, not the tree, so later changes of the
  // tree cannot reach it.
  state.busy = true;
  state.generation_run =
      GenerationRun{options, std::chrono::steady_clock::now(), checked_file_count(state.tree),
                    options.auto_copy_to_clipboard};
  // The outcome travels to the job, which reports a failure itself.
  support::Result<report::ReportData> data = collect_from_state(state, options);
  start_job(state, "report_generator", "Failed to spawn report generator thread",
            [sender = task_sender(state), prompt = state.prompt_text, path = std::move(*path),
             data = std::move(data), options, clipboard = clipboard_of(state)]() mutable {
              run_report_task(std::move(sender), std::move(prompt), std::move(path),
                              std::move(data), std::move(options), std::move(clipboard));
            });
}

// Does the whole copy on the calling thread, with no job and without setting busy. It stops at the
// first step that fails; findings and text stored by then stay in the state.
void copy_context(AppState& state, const records::ReportOptions& options) {
  if (refused_busy(state, "copy context") ||
      refused_no_folder(state, "No directory open to generate context from.",
                        "Copy context attempted with no directory open."))
    return;
  support::Result<generate::ContextRequest> request =
      prepare_generation_request(state.root_folder, state.tree);
  if (!request.ok()) {
    return fail_with_box(
        state, "Context Generation Failed",
        fmt::format("Failed to prepare context request: {}", request.error().message()));
  }
  // Comes before the generation, as the save does in the generate job, so a failed generation does
  // not skip it.
  persist_project_state(state);
  support::Result<generate::GeneratedContext> generated =
      generate::generate_with_engine(*request, options);
  if (!generated.ok()) {
    const std::string& reason = generated.error().message();
    kLog.error("Failed to generate context for clipboard: {}", reason);
    state.status_text = fmt::format("Error generating context: {}", reason);
    desktop_of(state).show_error("Context Generation Failed",
                                 fmt::format("Could not generate context:\n{}", reason));
    return;
  }
  // The findings are taken out first and kept whatever happens to the clipboard later. Moving them
  // and the text leaves generated->tokens intact for the count below.
  store_findings(state, std::move(generated->findings));
  std::string text =
      generate::wrap_with_prompt(std::move(generated->text), state.prompt_text, options);
  // The layout counted the files' entries: only the text around them is counted now.
  const uint32_t tokens =
      generate::count_block_tokens(text, generate::wrapped_text_offset(state.prompt_text, options),
                                   generated->tokens, options.model);
  // Stored first and copied from the store: a large block is not duplicated.
  set_generated_context(state, std::move(text), std::nullopt, tokens, options.model);
  // Set before the clipboard is tried: a failed copy still leaves the block stored and, if the
  // options ask for it, the output window open.
  state.show_output_window = options.open_generated_output_window;
  support::Result<void> copied = desktop_of(state).copy_text(state.generated_text);
  if (copied.ok()) {
    state.status_text = "Context copied to clipboard.";
    return;
  }
  const std::string& reason = copied.error().message();
  kLog.error("Failed to copy generated context to clipboard: {}", reason);
  state.status_text = fmt::format("Error copying context: {}", reason);
  desktop_of(state).show_error("Copy Context Failed",
                               fmt::format("Could not copy context:\n{}", reason));
}

void copy_legacy_report(AppState& state, const records::ReportOptions& options) {
  if (refused_busy(state, "copy report") ||
      refused_no_folder(state, "No directory open to generate report from.",
                        "Copy report attempted with no directory open."))
    return;
  kReportLog.info("Starting report generation with options: {}", debug_text(options));
  // The lambda joins collecting and rendering into one result, so either failure reaches the
  // single error branch below. The collected data is released when it returns, before the text is
  // wrapped.
  support::Result<std::string> rendered = [&]() -> support::Result<std::string> {
    support::Result<report::ReportData> data = collect_from_state(state, options);
    if (!data.ok())
      return std::move(data).error();
    kReportLog.info("Report data collected successfully.");
    support::Result<std::string> text = report::render_report(*data, options);
    if (text.ok())
      kReportLog.info("Report formatting complete.");
    return text;
  }();
  if (!rendered.ok()) {
    const std::string& reason = rendered.error().message();
    kLog.error("Failed to generate report for clipboard: {}", reason);
    state.status_text = fmt::format("Error generating report: {}", reason);
    desktop_of(state).show_error("Report Generation Failed",
                                 fmt::format("Could not generate report:\n{}", reason));
    return;
  }
  std::string text =
      generate::wrap_with_prompt(std::move(rendered).value(), state.prompt_text, options);
  set_generated_context(state, std::move(text), std::nullopt);
  state.show_output_window = options.open_generated_output_window;
  // Copies from the stored text, since the local string was moved into the store above.
  support::Result<void> copied = desktop_of(state).copy_text(state.generated_text);
  if (copied.ok()) {
    state.status_text = "Report copied to clipboard.";
    return;
  }
  const std::string& reason = copied.error().message();
  kLog.error("Failed to copy report to clipboard: {}", reason);
  state.status_text = fmt::format("Error copying report: {}", reason);
  desktop_of(state).show_error("Copy Report Failed",
                               fmt::format("Could not copy report:\n{}", reason));
}

}  // namespace

// Gathers path and name pairs, sorts them, drops repeats and splits them into the request's lists.
// Nothing of the state is changed, so callers can run it before they commit to a job.
support::Result<generate::ContextRequest> prepare_generation_request(
    const std::optional<std::filesystem::path>& folder, const std::vector<tree::TreeNode>& tree) {
  if (!folder)
    return support::Error("Cannot generate context: No directory is currently open.");
  generate::ContextRequest request;
  request.root = *folder;
  // The loader opens each file by its own bytes; the block shows the lossy text.
  std::vector<std::pair<std::string, std::string>> checked;
  // Becomes true once a name differs from its path, which means the text form lost bytes. Only
  // then is file_names filled, and then for every file, so that entry i of both lists belongs to
  // the same file. With three files of which one differs, it gets three entries; with none, it
  // stays empty.
  bool any_lossy = false;
  std::size_t position = 0;
  while (std::optional<tree::RequestFilePath> file =
             tree::next_checked_file_path_for_request(tree, position, *folder)) {
    // Must compare before the next line moves both strings away.
    any_lossy = any_lossy || file->name != file->path;
    checked.emplace_back(std::move(file->path), std::move(file->name));
  }
  // Pairs compare by path first and by bytes, so "B.cpp" comes before "a.cpp". The sort is also
  // what makes the removal work: unique drops only neighbours that are equal.
  std::sort(checked.begin(), checked.end());
  checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
  if (checked.empty())
    return support::Error("No files are selected.");
  for (auto& [path, name] : checked) {
    request.paths.push_back(std::move(path));
    if (any_lossy)
      request.file_names.push_back(std::move(name));
  }
  return request;
}

// Creates the system desktop on first use and keeps it in the state. The reference stays valid as
// long as the state holds that desktop.
Desktop& desktop_of(AppState& state) {
  if (!state.desktop)
    state.desktop = system_desktop();
  return *state.desktop;
}

namespace actions {

void generate_report(AppState& state, const records::ReportOptions& options) {
  if (options.backend == records::ContextBackend::Legacy)
    return generate_legacy_report(state, options);
  generate_context(state, options);
}

void copy_report(AppState& state, const records::ReportOptions& options) {
  if (options.backend == records::ContextBackend::Legacy)
    return copy_legacy_report(state, options);
  copy_context(state, options);
}

void compare_compression_tokens(AppState& state, const records::ReportOptions& options) {
  if (refused_busy(state, "compare compression levels") ||
      refused_no_folder(state, "No directory open to compare compression levels.",
                        "Compression comparison attempted with no directory open."))
    return;
  support::Result<generate::ContextRequest> request =
      prepare_generation_request(state.root_folder, state.tree);
  if (!request.ok()) {
    return fail_with_box(
        state, "Compression Comparison Failed",
        fmt::format("Failed to prepare compression comparison: {}", request.error().message()));
  }
  // Dropped only after the request was prepared, so a failed preparation leaves the earlier rows
  // in place.
  state.compression_rows.reset();
  state.status_text = "Checking real token usage for every compression level...";
  state.busy = true;
  start_job(state, "compression_token_comparison", "Failed to spawn compression comparison thread",
            [sender = task_sender(state), request = std::move(request).value(),
             prompt = state.prompt_text, options]() mutable {
              run_compression_comparison_task(std::move(sender), std::move(request),
                                              std::move(prompt), std::move(options));
            });
}

void refresh_live_preview(AppState& state, const records::ReportOptions& options) {
  // Tests the same conditions as the refusal helpers but without them, since they would overwrite
  // the status line and log a warning at each skipped refresh.
  if (state.scanning || state.busy || !state.root_folder || !state.root_node)
    return;
  support::Result<generate::ContextRequest> request =
      prepare_generation_request(state.root_folder, state.tree);
  if (!request.ok()) {
    // A failed preparation, such as an empty selection, only pauses the preview with a status
    // text; no box interrupts the user.
    state.status_text = fmt::format("Live mode paused: {}", request.error().message());
    return;
  }
  state.status_text = "Live mode: refreshing generated preview...";
  state.busy = true;
  start_job(state, "live_context_preview", "Failed to spawn live preview thread",
            [sender = task_sender(state), request = std::move(request).value(),
             prompt = state.prompt_text, options]() mutable {
              run_live_preview_task(std::move(sender), std::move(request), std::move(prompt),
                                    std::move(options));
            });
}

}  // namespace actions
}  // namespace zarovadav2::app
