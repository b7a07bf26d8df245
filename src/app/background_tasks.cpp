#include "app/background_tasks.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "generate/budget_fitting.hpp"
#include "generate/compression_comparison.hpp"
#include "generate/generation.hpp"
#include "generate/prompt_wrapper.hpp"
#include "records/prcl_folder.hpp"
#include "report/project_report.hpp"
#include "secrets/detection.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::app {
namespace {

const log::Logger kActionsLog("zarovadav2::app::actions");

bool is_set(const fs::CancelFlag& cancel) {
  return cancel && cancel->load();
}

// g++ 12 reports a string moved into a variant as maybe uninitialized (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <typename Payload>
void send(const TaskSender& sender, Payload payload) {
  TaskMessage message{std::move(payload)};
  sender.send(std::move(message));
}

template <typename Result>
void send_result(const TaskSender& sender, Result result) {
  send(sender, TaskMessage::SecretIndicatorResult{std::move(result)});
}

void send_finished(const TaskSender& sender, std::string failure) {
  send(sender, TaskMessage::TaskFinished{std::move(failure)});
}
#pragma GCC diagnostic pop

void send_generated(const TaskSender& sender, const std::string& text,
                    std::vector<SecretFindingRow> findings, const ReportOptions& options) {
  TaskMessage::ContextGenerated generated;
  generated.text = text;
  generated.findings = std::move(findings);
  generated.auto_copy = options.auto_copy_to_clipboard;
  generated.open_output_window = options.open_generated_output_window;
  if (text.size() >= kCountInJobBytes) {
    generated.counted_tokens = report::count_generated_tokens(text, options.model);
    generated.counted_model = options.model;
  }
  send(sender, std::move(generated));
}

// The same road as the command line's pack: `.prcl` made safely (a link there is refused), then
// the block replaced atomically.
Result<std::filesystem::path> write_context_block(const std::filesystem::path& root,
                                                  std::string_view text) {
  Result<std::filesystem::path> prcl = ensure_prcl_folder(root);
  if (!prcl.ok())
    return std::move(prcl).error();
  std::filesystem::path file = context_block_path(root);
  Result<void> written = support::write_file_atomically(file, text);
  if (!written.ok())
    return std::move(written).error();
  return file;
}

}  // namespace

std::filesystem::path context_block_path(const std::filesystem::path& root) {
  return root / ".prcl" / "context_block.md";
}

void run_generate_task(TaskSender sender, report::ContextRequest request, std::string prompt,
                       ReportOptions options) {
  send(sender, TaskMessage::Status{"Running internal Parcelon compatibility formatter..."});
  Result<report::GeneratedContext> generated = report::generate_with_engine(request, options);
  if (!generated.ok()) {
    send_finished(
        sender, fmt::format("Internal context generation failed: {}", generated.error().message()));
    return;
  }
  std::string text = report::wrap_with_prompt(std::move(generated->text), prompt, options);
  send_generated(sender, text, std::move(generated->findings), options);
  Result<std::filesystem::path> written = write_context_block(request.root, text);
  if (!written.ok()) {
    send_finished(sender,
                  fmt::format("Failed to write context block: {}", written.error().message()));
    return;
  }
  send(sender, TaskMessage::TaskFinished{std::move(written).value()});
}

void run_report_task(TaskSender sender, std::string prompt, std::filesystem::path path,
                     Result<report::ReportData> data, ReportOptions options) {
  if (!data.ok()) {
    std::string failure = fmt::format("Failed to collect report data: {}", data.error().message());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  send(sender, TaskMessage::Status{"Formatting report..."});
  Result<std::string> rendered = report::render_report(*data, options);
  if (!rendered.ok()) {
    std::string failure =
        fmt::format("Failed to format report content: {}", rendered.error().message());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  std::string text = report::wrap_with_prompt(std::move(rendered).value(), prompt, options);
  send_generated(sender, text, {}, options);
  send(sender, TaskMessage::Status{
                   fmt::format("Saving report to {}...", support::path_to_text_lossy(path))});
  Result<void> written = support::write_file_atomically(path, text);
  if (!written.ok()) {
    std::string failure =
        fmt::format("Failed to write report file: {}", written.error().root_cause());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  send(sender, TaskMessage::TaskFinished{std::move(path)});
}

void run_compression_comparison_task(TaskSender sender, report::ContextRequest request,
                                     std::string prompt, ReportOptions options) {
  auto rows = report::compare_compression_levels(request, options, prompt);
  if (!rows.ok()) {
    send(sender, TaskMessage::CompressionComparisonResult{rows.error().message()});
    return;
  }
  send(sender, TaskMessage::CompressionComparisonResult{std::move(rows).value()});
}

void run_live_preview_task(TaskSender sender, report::ContextRequest request, std::string prompt,
                           ReportOptions options) {
  Result<report::GeneratedContext> generated = report::generate_with_engine(request, options);
  if (!generated.ok()) {
    send(sender, TaskMessage::LivePreviewResult{generated.error().message()});
    return;
  }
  std::string text = report::wrap_with_prompt(std::move(generated->text), prompt, options);
  send(sender, TaskMessage::LivePreviewResult{
                   TaskMessage::LivePreview{std::move(text), std::move(generated->findings)}});
}

void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               fs::CancelFlag cancel) {
  std::optional<secret_detection::SecretScanResult> scanned;
  std::string failure;
  try {
    scanned = secret_detection::scan_files_for_secrets(root, paths, limit, cancel);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (is_set(cancel))
    return;
  if (!scanned) {
    send_result(sender, std::move(failure));
    return;
  }
  send_result(sender, TaskMessage::SecretIndicators{std::move(scanned->flagged_paths),
                                                    scanned->files_scanned});
}

}  // namespace zarovadav2::app
