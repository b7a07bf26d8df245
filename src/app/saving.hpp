#pragma once

// What the window writes to disk: the settings file, the open folder's project state and agent
// skill file, the 30-second auto-save clock, and the wind-down when the window closes.

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/state.hpp"
#include "records/project_state.hpp"

namespace zarovadav2::app {

// Writes the settings file. Logs "Saving configuration on exit..." (the periodic saves too) and,
// on failure, "Failed to save config on exit: {}"; the next save tries again. Target
// `zarovadav2::app::state`.
void save(AppState& state);

// Winds down when the window closes: a running scan is asked to stop, any running task is let go
// without waiting, and with metrics on the queue gets one final flush of at most 0.75 s.
void on_exit(AppState& state);

// Writes the opened folder's project state, then its agent skill file; failures are only logged
// ("Failed to save project state: {}", "Failed to write agent file-list skill: {}"). Nothing
// happens without an opened folder. Target `zarovadav2::app::actions`.
void persist_project_state(AppState& state);

// The same save in two steps, for a job that writes it on its own thread before it generates:
// what would be written, taken on the window thread (none without an opened folder), and the
// write itself, with the same log lines, on any thread.
struct ProjectStateSave {
  std::filesystem::path root;
  records::ProjectState project;
};
std::optional<ProjectStateSave> take_project_state(const AppState& state);
void write_project_state(const ProjectStateSave& save);

// The runner's auto-save clock: a save is due on the first frame more than 30 seconds after the
// previous one.
class SaveClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kInterval{30};

  explicit SaveClock(Clock::time_point start) : last_save_(start) {}

  // True (and the clock restarts at `now`) when a save is due at `now`.
  bool take_due(Clock::time_point now);

 private:
  Clock::time_point last_save_;
};

}  // namespace zarovadav2::app
