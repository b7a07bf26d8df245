/*
 * Background jobs run here from start to end, reporting through messages sent on a `TaskSender`.
 * Generation and report jobs share one path: produce the text, wrap it with the prompt, stage it
 * while tokens are counted and the clipboard is filled, send the text, then commit the staged file
 * and send `TaskFinished`. Staging must come before the send, because the text is moved into the
 * message, and the commit comes after it, so a failed write still leaves the window with the text.
 * Comparison and preview send one result and write nothing, while the secret scan stays silent
 * once cancelled.
 */
#include "app/background_tasks.hpp"

#include <cerrno>
#include <exception>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "generate/budget_fitting.hpp"
#include "generate/compression_comparison.hpp"
#include "generate/entry_tokens.hpp"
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

constexpr support::log::Logger kActionsLog("zarovadav2::app::actions");

// A null flag means the job cannot be cancelled and reads as not set, so callers may pass an empty
// one.
bool is_set(const scan::CancelFlag& cancel) {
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

// The type of `result` picks the outcome the window sees: a string is an error, a
// `SecretIndicators` value is a finished scan.
template <typename Result>
void send_result(const TaskSender& sender, Result result) {
  send(sender, TaskMessage::SecretIndicatorResult{std::move(result)});
}

// Carries failures only. A successful end sends `TaskFinished` with a path instead, so the held
// type tells the two apart.
void send_finished(const TaskSender& sender, std::string failure) {
  send(sender, TaskMessage::TaskFinished{std::move(failure)});
}
#pragma GCC diagnostic pop

// The text is staged (written and synced beside its file, which stays as it was) while a large
// text's tokens are counted, so the two take the time of the longer one; then the text moves to
// the window without a copy, and only after that does the caller put the new file in place.
template <typename Stage>
support::Result<support::StagedFile> send_generated_while_staging(
    const TaskSender& sender, std::string text, std::vector<SecretFindingRow> findings,
    const records::ReportOptions& options, const std::shared_ptr<Desktop>& clipboard,
    const std::optional<generate::BlockTokens>& tokens, size_t block_offset, Stage&& stage) {
  // Everything but the text is filled in first. The text stays in the local `text` until the end,
  // because counting, copying and staging all read it in place.
  TaskMessage::ContextGenerated generated;
  generated.findings = std::move(findings);
  generated.auto_copy = options.auto_copy_to_clipboard;
  generated.open_output_window = options.open_generated_output_window;
  std::optional<std::future<uint32_t>> counting;
  if (tokens) {
    // The layout counted the files' entries but the long ones: those and the text around the
    // entries are counted while the text is staged.
    auto count = [&text, &tokens, block_offset, model = options.model] {
      // Both `text` and `tokens` are captured by reference, so neither may move or go out of scope
      // before the future has been collected below.
      return generate::count_block_tokens(text, block_offset, tokens, model);
    };
    try {
      counting = std::async(std::launch::async, count);
    } catch (const std::system_error&) {
      // When no thread can be started, the count is deferred: it runs on this thread inside
      // `get()`, after staging. The job takes longer but gives the same number.
      counting = std::async(std::launch::deferred, count);
    }
  } else if (text.size() >= kCountInJobBytes) {
    // Without per-entry counts, only a text of 262,144 bytes or more is counted here. One of
    // 262,143 bytes starts no count, and `counted_tokens` and `counted_model` keep their defaults.
    counting = generate::count_generated_tokens_in_background(text, options.model);
  }
  std::optional<std::future<support::Result<void>>> copying;
  // Both the option and a clipboard are needed. Otherwise `copied_by_job` keeps its default while
  // `auto_copy` still carries the wish to the window.
  if (generated.auto_copy && clipboard) {
    auto copy = [&clipboard, &text] { return clipboard->copy_text(text); };
    try {
      copying = std::async(std::launch::async, copy);
    } catch (const std::system_error&) {
      copying = std::async(std::launch::deferred, copy);
    }
  }
  // Staging runs on this thread, beside the count and the copy. A failure is kept in `staged` and
  // not returned at once, since the text must still be sent.
  support::Result<support::StagedFile> staged = stage(std::string_view(text));
  if (counting) {
    // Waits for the count, or runs it now if it was deferred. The model travels with the number
    // because the window's options may have changed by the time it arrives.
    generated.counted_tokens = counting->get();
    generated.counted_model = options.model;
  }
  if (copying) {
    support::Result<void> copied = copying->get();
    // Set even when the copy failed: it says that the job made the attempt, and `copy_error` holds
    // the reason. A failed copy does not fail the job.
    generated.copied_by_job = true;
    if (!copied.ok())
      generated.copy_error = copied.error().message();
  }
  // Moving is allowed only from here on, once `counting` and `copying` have been collected. An
  // earlier move would pull the text from under the threads reading it.
  generated.text = std::move(text);
  send(sender, std::move(generated));
  return staged;
}

// The same road as the command line's pack: `.prcl` made safely (a link there is refused), then
// the block staged for an atomic replacement. An opened folder that was deleted while the job ran
// is not made again just to hold the block.
support::Result<support::StagedFile> stage_context_block(const std::filesystem::path& root,
                                                         std::string_view text) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    // A regular file at `root` is not a directory yet leaves `error` clear, so ENOENT fills in and
    // the message still has a system reason.
    return support::Error(support::system_error_text(error ? error.value() : ENOENT))
        .context(fmt::format("Failed to create {}", support::path_to_text_lossy(root / ".prcl")));
  }
  support::Result<support::WriteFolder> prcl = records::ensure_prcl_folder(root);
  if (!prcl.ok())
    return std::move(prcl).error();
  // Only the bare name `context_block.md` is passed, as the folder is already given by the
  // `WriteFolder` that `ensure_prcl_folder` returned.
  return support::stage_file_atomically(*prcl, context_block_path(root).filename().native(), text);
}

// Folds a failed staging and a failed replacement into one result, so each job needs a single
// check after sending its text. The staged file is left in the caller's variable.
support::Result<void> commit(support::Result<support::StagedFile>& staged) {
  if (!staged.ok())
    return std::move(staged).error();
  return staged->commit();
}

}  // namespace

std::filesystem::path context_block_path(const std::filesystem::path& root) {
  return root / ".prcl" / "context_block.md";
}

void run_generate_task(TaskSender sender, generate::ContextRequest request, std::string prompt,
                       records::ReportOptions options, std::shared_ptr<Desktop> clipboard) {
  send(sender, TaskMessage::Status{"Running internal Parcelon compatibility formatter..."});
  support::Result<generate::GeneratedContext> generated =
      generate::generate_with_engine(request, options);
  if (!generated.ok()) {
    send_finished(
        sender, fmt::format("Internal context generation failed: {}", generated.error().message()));
    return;
  }
  // Wrapping shifts the block within the text. `wrapped_text_offset` gets the same prompt and
  // options below so that the layout's token counts can be matched to the shifted block; change
  // the two calls together.
  std::string text = generate::wrap_with_prompt(std::move(generated->text), prompt, options);
  support::Result<support::StagedFile> staged = send_generated_while_staging(
      sender, std::move(text), std::move(generated->findings), options, clipboard,
      generated->tokens, generate::wrapped_text_offset(prompt, options),
      [&](std::string_view bytes) { return stage_context_block(request.root, bytes); });
  if (support::Result<void> written = commit(staged); !written.ok()) {
    send_finished(sender,
                  fmt::format("Failed to write context block: {}", written.error().message()));
    return;
  }
  send(sender, TaskMessage::TaskFinished{context_block_path(request.root)});
}

void run_report_task(TaskSender sender, std::string prompt, std::filesystem::path path,
                     support::Result<report::ReportData> data, records::ReportOptions options,
                     std::shared_ptr<Desktop> clipboard) {
  // The data was collected before this job began, and its failure is handed in as a value, so it
  // is reported through the same messages as any later one.
  if (!data.ok()) {
    std::string failure = fmt::format("Failed to collect report data: {}", data.error().message());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  send(sender, TaskMessage::Status{"Formatting report..."});
  support::Result<std::string> rendered = report::render_report(*data, options);
  if (!rendered.ok()) {
    std::string failure =
        fmt::format("Failed to format report content: {}", rendered.error().message());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  std::string text = generate::wrap_with_prompt(std::move(rendered).value(), prompt, options);
  // A save killed before it finished left its temporary file beside the report.
  support::remove_stale_temp_files_beside(path);
  // A report brings no findings and no per-entry counts, hence the empty list, `nullopt` and
  // offset 0. Its tokens are counted as one whole text, if it is large enough.
  support::Result<support::StagedFile> staged = send_generated_while_staging(
      sender, std::move(text), {}, options, clipboard, std::nullopt, 0,
      [&](std::string_view bytes) { return support::stage_file_atomically(path, bytes); });
  send(sender, TaskMessage::Status{
                   fmt::format("Saving report to {}...", support::path_to_text_lossy(path))});
  if (support::Result<void> written = commit(staged); !written.ok()) {
    std::string failure =
        fmt::format("Failed to write report file: {}", written.error().root_cause());
    kActionsLog.error("{}", failure);
    send_finished(sender, std::move(failure));
    return;
  }
  // `path` is moved only in this last message; the staging lambda and the status text above still
  // read it.
  send(sender, TaskMessage::TaskFinished{std::move(path)});
}

void run_compression_comparison_task(TaskSender sender, generate::ContextRequest request,
                                     std::string prompt, records::ReportOptions options) {
  // Success and failure both end in a single `CompressionComparisonResult`, holding either the
  // rows or the error text.
  auto rows = generate::compare_compression_levels(request, options, prompt);
  if (!rows.ok()) {
    send(sender, TaskMessage::CompressionComparisonResult{rows.error().message()});
    return;
  }
  send(sender, TaskMessage::CompressionComparisonResult{std::move(rows).value()});
}

void run_live_preview_task(TaskSender sender, generate::ContextRequest request, std::string prompt,
                           records::ReportOptions options) {
  support::Result<generate::GeneratedContext> generated =
      generate::generate_with_engine(request, options);
  if (!generated.ok()) {
    send(sender, TaskMessage::LivePreviewResult{generated.error().message()});
    return;
  }
  std::string text = generate::wrap_with_prompt(std::move(generated->text), prompt, options);
  send(sender, TaskMessage::LivePreviewResult{
                   TaskMessage::LivePreview{std::move(text), std::move(generated->findings)}});
}

void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               scan::CancelFlag cancel) {
  // Stays empty only when the scan threw, which is how the code below tells a failure from a scan
  // that flagged nothing.
  std::optional<secrets::SecretScanResult> scanned;
  std::string failure;
  try {
    scanned = secrets::scan_files_for_secrets(root, paths, limit, cancel);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Checked after the scan and before either send, so a cancelled job reports neither its partial
  // findings nor an error.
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
