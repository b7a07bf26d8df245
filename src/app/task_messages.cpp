#include "app/task_messages.hpp"

#include <utility>

#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

const log::Logger kLog("zarovadav2::app::message_handling");

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void end_job(AppState& state) {
  state.busy = false;
  state.running_task.reset();
}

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

void apply(AppState& state, TaskMessage& message) {
  std::visit(
      Overloaded{
          [&](TaskMessage::SecretIndicatorResult& result) { apply_indicators(state, result); },
          [&](TaskMessage::Status& status) { state.status_text = std::move(status.text); },
          [&](TaskMessage::TaskFinished&) { end_job(state); },
          [&](TaskMessage::LivePreviewResult&) { end_job(state); },
          [&](TaskMessage::CompressionComparisonResult&) { end_job(state); },
          [&](auto&) { kLog.debug("Task message without a handler in this build."); },
      },
      message.payload);
}

}  // namespace

void handle_task_messages(AppState& state) {
  if (!state.task_receiver)
    return;
  while (true) {
    support::ReceiveResult<TaskMessage> received = state.task_receiver->try_receive();
    if (received.status != support::ReceiveStatus::Received)
      return;
    apply(state, *received.value);
  }
}

}  // namespace zarovadav2::app
