#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/message_handling.hpp"
#include "app/scan_actions.hpp"
#include "app/state.hpp"
#include "support/log.hpp"

namespace testing_support {

// Log lines as "level|target|message", from any thread.
class LogLines {
 public:
  LogLines() {
    zarovadav2::support::log::set_capture([this](zarovadav2::support::log::Level level,
                                                 std::string_view target,
                                                 std::string_view message) {
      static constexpr const char* kNames[] = {"trace", "debug", "info", "warn", "error", "off"};
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(kNames[static_cast<int>(level)]) + "|" + std::string(target) +
                       "|" + std::string(message));
    });
  }
  ~LogLines() { zarovadav2::support::log::set_capture(nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& line) {
    for (const std::string& seen : lines()) {
      if (seen == line)
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline std::unique_ptr<zarovadav2::app::AppState> new_state(
    zarovadav2::records::AppConfig config = {}) {
  zarovadav2::app::AppInputs inputs;
  inputs.config = std::move(config);
  return zarovadav2::app::create_app_state(std::move(inputs));
}

// What the window's StartScan does to the state before it starts the scan thread.
inline void reset_for_scan(zarovadav2::app::AppState& state, const std::filesystem::path& folder) {
  state.scanning = true;
  state.scan_started_at = std::chrono::steady_clock::now();
  state.tree.clear();
  state.root_node.reset();
  state.path_index.clear();
  state.orphan_nodes.clear();
  state.scan_stats = {};
  state.root_folder = folder;
  state.file_token_counts.clear();
  state.secret_findings.clear();
  state.findings_report_path.reset();
  state.show_findings_window = false;
  state.scan_backend = "condensa";
}

// The window's StartScan, or, with `cancel_at_once`, a scan whose flag is set before its thread
// starts (the one moment a test cannot reach through the action).
inline void start_scan(zarovadav2::app::AppState& state, const std::filesystem::path& folder,
                       bool cancel_at_once = false) {
  namespace scan = zarovadav2::scan;
  if (!cancel_at_once)
    return zarovadav2::app::actions::start_scan(state, folder);
  reset_for_scan(state, folder);
  auto [sender, receiver] = zarovadav2::support::make_channel<scan::ScanMessage>();
  state.scan_receiver = std::move(receiver);
  zarovadav2::app::actions::launch_scan_thread(state, folder, std::move(sender), true);
}

// Runs frames until the scan is over; false after ten seconds.
inline bool run_frames_until_finished(zarovadav2::app::AppState& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    zarovadav2::app::handle_scan_messages(state);
    if (!state.scanning)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The next task message, waiting at most ten seconds.
inline std::optional<zarovadav2::app::TaskMessage> wait_task_message(
    zarovadav2::app::AppState& state, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  auto received = state.task_receiver->receive_for(wait);
  return std::move(received.value);
}

}  // namespace testing_support
