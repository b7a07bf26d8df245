/*
 * Saves the settings and the project state, and releases background work at exit.
 * persist_project_state joins two steps: take_project_state copies what is needed out of AppState,
 * and write_project_state works from that copy alone, so the write can run away from the window
 * thread. SaveClock only decides when a save is due; the caller does the saving.
 */
#include "app/saving.hpp"

#include <variant>

#include "metrics/upload.hpp"
#include "records/agent_file_list.hpp"
#include "records/config.hpp"
#include "records/project_state.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kStateLog("zarovadav2::app::state");
constexpr support::log::Logger kActionsLog("zarovadav2::app::actions");

}  // namespace

void save(AppState& state) {
  kStateLog.info("Saving configuration on exit...");
  if (support::Result<void> saved = records::save_config(state.config); !saved.ok())
    kStateLog.error("Failed to save config on exit: {}", saved.error().message());
}

void on_exit(AppState& state) {
  kStateLog.info("Exit requested. Cleaning up background tasks...");
  if (state.running_task) {
    // The flag must be raised before the task is moved out and dropped below, because it is
    // reached through the task.
    if (auto* scan = std::get_if<BackgroundTask::Scan>(&state.running_task->kind)) {
      kStateLog.info("Requesting scan cancellation on exit...");
      if (scan->cancel)
        scan->cancel->store(true);
    }
  }
  // The move leaves the optional engaged with a moved-from task, so the reset is needed to make
  // running_task empty.
  std::optional<BackgroundTask> task = std::move(state.running_task);
  state.running_task.reset();
  if (task) {
    // Dropping the task releases its thread without waiting for it.
    task.reset();
    kStateLog.info("A background task was running during exit.");
  }
  if (state.metrics && state.metrics->enabled)
    metrics::flush_metrics_before_exit(state.metrics);
}

void persist_project_state(AppState& state) {
  if (std::optional<ProjectStateSave> save = take_project_state(state))
    write_project_state(*save);
}

std::optional<ProjectStateSave> take_project_state(const AppState& state) {
  if (!state.root_folder)
    return std::nullopt;
  return ProjectStateSave{
      *state.root_folder,
      records::new_project_state(*state.root_folder, tree::collect_selected_paths(state),
                                 state.prompt_text, state.report_options)};
}

void write_project_state(const ProjectStateSave& save) {
  support::Result<std::filesystem::path> written =
      records::save_project_state(save.root, save.project);
  // A failed project state also skips the agent skill file.
  if (!written.ok()) {
    kActionsLog.warn("Failed to save project state: {}", written.error().message());
    return;
  }
  kActionsLog.info("Project state saved to {}", support::path_to_text_lossy(*written));
  if (support::Result<std::filesystem::path> skill = records::write_agent_skill(save.root);
      !skill.ok())
    kActionsLog.warn("Failed to write agent file-list skill: {}", skill.error().message());
}

bool SaveClock::take_due(Clock::time_point now) {
  // Exactly 30 seconds is not yet due.
  if (now - last_save_ <= kInterval)
    return false;
  // Restarts from the current frame rather than adding the interval, so a long pause causes one
  // save, not a burst: after a save at 95 s the next comes after 125 s.
  last_save_ = now;
  return true;
}

}  // namespace zarovadav2::app
