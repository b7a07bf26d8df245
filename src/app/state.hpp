#pragma once

// The window's application state (`AppState`) and what it is made of: the status line, presets,
// the running scan or job, the highlighting sets, and its creation at start. Window thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app/desktop.hpp"
#include "app/task_message.hpp"
#include "app/token_figure_cache.hpp"
#include "app/toolkit_texture.hpp"
#include "app/ui_action.hpp"
#include "generate/compression_comparison.hpp"
#include "highlight/assets.hpp"
#include "metrics/client.hpp"
#include "preview/preview_result.hpp"
#include "records/config.hpp"
#include "records/report_options.hpp"
#include "scan/condensa_scan.hpp"
#include "secrets/detection.hpp"
#include "support/channel.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {

using Instant = std::chrono::steady_clock::time_point;

// Colours the status-bar text.
enum class StatusKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

struct StatusColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
StatusColour status_colour(StatusKind kind);

struct Preset {
  std::string label;
  std::string text;

  bool operator==(const Preset&) const = default;
};

// The five presets every start begins with.
std::vector<Preset> default_presets();

// One generation in flight, for its usage event.
struct GenerationRun {
  records::ReportOptions options;
  Instant started_at;
  std::size_t selected_file_count = 0;
  bool clipboard_requested = false;
};

// A thread handle that is never joined: dropping or replacing it lets the thread run on.
class ReleasedThread {
 public:
  ReleasedThread() = default;
  explicit ReleasedThread(std::thread thread) : thread_(std::move(thread)) {}
  ReleasedThread(ReleasedThread&&) noexcept = default;
  ReleasedThread& operator=(ReleasedThread&& other) noexcept {
    release();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~ReleasedThread() { release(); }

  void release() {
    if (thread_.joinable())
      thread_.detach();
  }

 private:
  std::thread thread_;
};

// The one scan or job thread the window keeps.
struct BackgroundTask {
  struct Scan {
    ReleasedThread thread;
    scan::CancelFlag cancel;
  };
  struct Job {
    ReleasedThread thread;
  };

  std::variant<Scan, Job> kind;
};

struct Highlighting {
  std::shared_ptr<const highlight::GrammarSet> syntaxes;
  std::shared_ptr<const highlight::ThemeSet> themes;
  // What text previews are laid out with: the creation makes the highlighter's over the two
  // sets when both are given; without them (and no layouter given) previews are laid out plain.
  std::shared_ptr<const preview::TextLayouter> layouter;
};

inline constexpr std::string_view kReadyStatus =
    "Ready. Select a directory to open (File > Open Directory).";

// The window's application state, owned and touched only by the window thread. The tree fields
// (`tree`, `root_node`, `root_folder`, `path_index`, `orphan_nodes`, `scan_stats`) come from
// `TreeState`.
struct AppState : tree::TreeState {
  std::optional<std::size_t> preview_node;
  std::optional<std::uint64_t> generated_token_count;
  std::optional<std::uint64_t> generation_selection_tokens;
  std::optional<std::size_t> delete_preset_choice;
  std::optional<BackgroundTask> running_task;
  std::optional<std::uint64_t> live_input_hash;
  std::shared_ptr<ToolkitTexture> app_icon;
  std::optional<support::Sender<preview::PreviewResult>> preview_sender;
  std::optional<TaskSender> task_sender;
  std::optional<scan::ScanReceiver> scan_receiver;
  std::optional<support::Receiver<preview::PreviewResult>> preview_receiver;
  std::optional<TaskReceiver> task_receiver;
  records::AppConfig config;
  std::string search_text;
  std::string status_text{kReadyStatus};
  StatusKind status_kind = StatusKind::Info;
  std::string prompt_text;
  std::vector<Preset> presets = default_presets();
  std::string generated_text;
  // Changes with every stored block, so a view keyed on it never mistakes a new block for the
  // old one (a new text can reuse the old one's memory and size).
  std::uint64_t generated_text_serial = 0;
  std::vector<SecretFindingRow> secret_findings;
  std::string new_preset_label;
  std::string new_preset_text;
  std::vector<UiAction> pending_actions;
  std::optional<std::filesystem::path> last_output_path;
  std::optional<std::string> clipboard_error;
  std::optional<std::vector<generate::CompressionRow>> compression_rows;
  std::optional<std::filesystem::path> findings_report_path;
  std::optional<records::AppConfig> preferences_draft;
  records::ReportOptions report_options;
  std::optional<records::ReportOptions> options_draft;
  std::optional<GenerationRun> generation_run;
  std::chrono::milliseconds live_debounce{350};
  std::optional<Instant> scan_started_at;
  std::optional<Instant> live_deadline;
  std::shared_ptr<metrics::MetricsClient> metrics;
  // Message boxes, the save dialog and the clipboard; the system's when none is set.
  std::shared_ptr<Desktop> desktop;
  scan::FileTokenMap file_token_counts;
  TokenFigureCache token_figures;
  std::string_view scan_backend = "unknown";
  Highlighting highlighting;
  std::uint64_t selection_tokens = 0;
  // Counts the trees the window has shown: raised each time a scan replaces the tree, so a
  // preview result started for an earlier tree (whose indices may name other files now) is
  // dropped on arrival.
  std::uint64_t tree_generation = 0;
  std::shared_ptr<preview::PreviewData> preview_data;
  std::set<std::string> secret_flagged_paths;
  std::optional<scan::CancelFlag> secret_scan_cancel;
  bool show_preview_panel = true;
  bool preview_word_wrap = false;
  bool show_output_window = false;
  bool output_word_wrap = true;
  bool show_findings_window = false;
  bool show_preferences = false;
  bool show_options_window = false;
  bool show_about = false;
  bool show_shortcuts = false;
  bool show_add_preset = false;
  bool show_delete_preset = false;
  bool focus_search = false;
  bool scanning = false;
  bool busy = false;
  bool secret_scan_running = false;
};

// What the window launch hands over.
struct AppInputs {
  // The settings; absent: creation loads them from the settings file.
  std::optional<records::AppConfig> config;
  std::optional<std::filesystem::path> launch_folder;
  std::shared_ptr<metrics::MetricsClient> metrics;
  Highlighting highlighting;
};

// The toolkit's parts of the creation, called at their place in its order.
class CreationHooks {
 public:
  virtual ~CreationHooks() = default;
  // Theme, contrast (clamped to 80..140 %) and UI scale (85..150 %) from the settings.
  virtual void apply_appearance(const records::AppConfig& config) = 0;
  // The logo texture from the assets folder; null when it cannot be read or decoded.
  virtual std::shared_ptr<ToolkitTexture> load_logo() = 0;
};

// The state as the window's creation builds it, in order: "Creating App instance...", the
// settings (loaded when not given), the appearance, both channels (waking the window loop on
// every message), the options from the settings, the logo, the start status, a queued StartScan
// when a launch folder was given, the default presets, "App instance created, starting UI loop.".
std::unique_ptr<AppState> create_app_state(AppInputs inputs, CreationHooks* hooks = nullptr);

}  // namespace zarovadav2::app
