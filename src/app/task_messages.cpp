/*
 * Drains the messages that background jobs post and folds them into AppState. handle_task_messages
 * receives until nothing is waiting, and apply picks a handler by payload type. Live preview,
 * comparison and finish messages release the busy state, while status and generated-context
 * messages leave it alone. A run's context message has to be applied before its finish message,
 * because the finish handler reads the clipboard_error and token count left in the state to word
 * the status line and fill the usage event.
 */
#include "app/task_messages.hpp"

#include <chrono>
#include <utility>

#include "app/findings_report.hpp"
#include "app/generated_context.hpp"
#include "app/generation_actions.hpp"
#include "metrics/report_options_details.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::message_handling");

// Gathers the call operators of several lambdas in one object, so std::visit selects the lambda by
// payload type. In apply, a payload alternative that no lambda accepts is a compile error rather
// than a message silently dropped.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The flag and the task handle are released as a pair. Callers do this before looking at the
// result, so a failed job frees the state just as a successful one does.
void end_job(AppState& state) {
  state.busy = false;
  state.running_task.reset();
}

// Leaves busy and running_task as they are; releasing them is left to the handlers that call
// end_job. The message comes by mutable reference because its findings and text are moved out, so
// it is spent afterwards.
void apply_generated(AppState& state, TaskMessage::ContextGenerated& message) {
  store_findings(state, std::move(message.findings));
  if (message.auto_copy) {
    // There are three cases: the job did not copy, so the text is copied here; the job tried and
    // failed, so its error text is wrapped as a failed result; or the job copied without error,
    // which counts as success. This has to come before message.text is moved into the state below.
    support::Result<void> copied =
        !message.copied_by_job ? desktop_of(state).copy_text(message.text)
        : message.copy_error   ? support::Result<void>(support::Error(*message.copy_error))
                               : support::Result<void>();
    if (copied.ok()) {
      state.clipboard_error.reset();
      state.status_text = "Generated context copied to clipboard.";
    } else {
      const std::string& reason = copied.error().message();
      kLog.warn("Generated context ready but clipboard copy failed: {}", reason);
      state.clipboard_error = reason;
      state.status_text =
          fmt::format("Generated context ready, but clipboard copy failed: {}", reason);
      metrics::record_metric(state.metrics, "clipboard_copy_failed", std::nullopt,
                             {{"category", "clipboard_write"}});
    }
  } else {
    state.clipboard_error.reset();
    state.status_text = "Generated context ready.";
  }
  // A token count made by the job is handed on with the model it was counted for; otherwise the
  // call leaves both out.
  if (message.counted_tokens) {
    set_generated_context(state, std::move(message.text), std::nullopt, *message.counted_tokens,
                          message.counted_model);
  } else {
    set_generated_context(state, std::move(message.text), std::nullopt);
  }
  // A plain assignment, so a message with false also hides a window that is already showing.
  state.show_output_window = message.open_output_window;
}

// On failure the earlier findings, generated text and clipboard_error stay in place, and only the
// status line reports the problem, without an error box.
void apply_live_preview(AppState& state, TaskMessage::LivePreviewResult& message) {
  end_job(state);
  if (auto* failure = std::get_if<std::string>(&message.result)) {
    state.status_text = fmt::format("Live mode paused: {}", *failure);
    return;
  }
  auto& preview = std::get<TaskMessage::LivePreview>(message.result);
  state.clipboard_error.reset();
  store_findings(state, std::move(preview.findings));
  set_generated_context(state, std::move(preview.text), std::nullopt);
  state.status_text = "Live mode refreshed the generated preview.";
}

void apply_comparison(AppState& state, TaskMessage::CompressionComparisonResult& message) {
  end_job(state);
  if (auto* failure = std::get_if<std::string>(&message.result)) {
    kLog.error("Compression comparison failed: {}", *failure);
    state.status_text = fmt::format("Error comparing compression levels: {}", *failure);
    desktop_of(state).show_error("Compression Comparison Failed", *failure);
    return;
  }
  auto& rows = std::get<std::vector<generate::CompressionRow>>(message.result);
  // Taken before the rows are moved, since the moved-from vector can't be relied on for its size;
  // the status and the metric both use it.
  const std::size_t count = rows.size();
  state.status_text = fmt::format("Checked token usage for {} compression levels.", count);
  state.compression_rows = std::move(rows);
  metrics::record_metric(state.metrics, "compression_compare_completed", std::nullopt,
                         {{"level_count", count}});
  state.show_options_window = true;
}

// The secret scan has its own running flag and cancel handle, so its end does not release a job
// that is still marked busy. A failed scan is only logged: the paths flagged earlier and the
// status text stay.
void apply_indicators(AppState& state, TaskMessage::SecretIndicatorResult& message) {
  state.secret_scan_running = false;
  state.secret_scan_cancel.reset();
  if (auto* failure = std::get_if<std::string>(&message.result)) {
    kLog.warn("Secret indicator scan failed: {}", *failure);
    return;
  }
  auto& found = std::get<TaskMessage::SecretIndicators>(message.result);
  state.secret_flagged_paths = std::move(found.flagged_paths);
  state.status_text = fmt::format("Secret indicators scanned {} file(s).", found.files_scanned);
  kLog.info("Secret indicator scan finished after {} scanned file(s).", found.files_scanned);
}

void apply_finished(AppState& state, TaskMessage::TaskFinished& message) {
  end_job(state);
  const bool succeeded = std::holds_alternative<std::filesystem::path>(message.result);
  if (succeeded) {
    auto& path = std::get<std::filesystem::path>(message.result);
    const std::string shown = support::path_to_text_lossy(path);
    state.last_output_path = path;
    // Replaces the window choice made by apply_generated with the configured one once the report
    // is saved.
    state.show_output_window = state.config.context_open_generated_output_window;
    // A copy is claimed only when this run asked for one and it went through.
    const bool copied = state.generation_run && state.generation_run->clipboard_requested;
    // The error is tested first because `copied` tells only that a copy was requested. With a
    // request and an error both present, the failure wording wins.
    if (state.clipboard_error)
      state.status_text = fmt::format("Report saved to {}, but clipboard copy failed: {}", shown,
                                      *state.clipboard_error);
    else if (copied)
      state.status_text = fmt::format("Report saved to {} and copied to clipboard.", shown);
    else
      state.status_text = fmt::format("Report saved to {}.", shown);
    kLog.info("Report generated successfully to {}", shown);
  } else {
    const std::string& failure = std::get<std::string>(message.result);
    kLog.error("Report generation failed: {}", failure);
    state.status_text = fmt::format("Error generating report: {}", failure);
    desktop_of(state).show_error("Report Generation Failed", failure);
  }
  // Takes the run out of the state, so it is reported once; a finish without a run still updates
  // the status but records no metric. This must follow the read of clipboard_requested above.
  std::optional<GenerationRun> run = std::exchange(state.generation_run, std::nullopt);
  if (!run)
    return;
  metrics::MetricDetails details = generation_event_details(
      *run, succeeded, !state.clipboard_error.has_value(), std::chrono::steady_clock::now());
  if (succeeded)
    metrics::record_metric(state.metrics, "context_generated",
                           state.generated_token_count.value_or(0), std::move(details));
  else
    metrics::record_metric(state.metrics, "context_generation_failed", std::nullopt,
                           std::move(details));
}

void apply(AppState& state, TaskMessage& message) {
  std::visit(
      Overloaded{
          [&](TaskMessage::Status& status) { state.status_text = std::move(status.text); },
          [&](TaskMessage::ContextGenerated& generated) { apply_generated(state, generated); },
          [&](TaskMessage::LivePreviewResult& result) { apply_live_preview(state, result); },
          [&](TaskMessage::CompressionComparisonResult& result) {
            apply_comparison(state, result);
          },
          [&](TaskMessage::SecretIndicatorResult& result) { apply_indicators(state, result); },
          [&](TaskMessage::TaskFinished& finished) { apply_finished(state, finished); },
      },
      message.payload);
}

}  // namespace

// The duration is cut to whole milliseconds, so 2.3456 s becomes 2345. clipboard_succeeded needs a
// successful run, a request and no copy error, so a run that never asked for a copy reports false.
metrics::MetricDetails generation_event_details(const GenerationRun& run, bool succeeded,
                                                bool clipboard_clear, Instant now) {
  const records::ReportOptions& options = run.options;
  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - run.started_at).count();
  // The option details form the base; a key assigned below replaces one of the same name.
  metrics::MetricDetails details = metrics::report_options_details(options);
  details["backend"] = std::string(records::variant_name(options.backend));
  details["clipboard_requested"] = run.clipboard_requested;
  details["clipboard_succeeded"] = succeeded && run.clipboard_requested && clipboard_clear;
  details["duration_ms"] = static_cast<std::int64_t>(duration);
  // The key is present in both outcomes, with null standing for success.
  details["error_category"] = succeeded ? nlohmann::json(nullptr) : nlohmann::json("generation");
  details["execution_mode"] = std::string(records::variant_name(options.execution_mode));
  details["selected_file_count"] = run.selected_file_count;
  return details;
}

void handle_task_messages(AppState& state) {
  if (!state.task_receiver)
    return;
  // Messages that arrive during the drain are handled in the same call. A status other than
  // Received ends it, and the value is read only after that check.
  while (true) {
    support::ReceiveResult<TaskMessage> received = state.task_receiver->try_receive();
    if (received.status != support::ReceiveStatus::Received)
      return;
    apply(state, *received.value);
  }
}

}  // namespace zarovadav2::app
