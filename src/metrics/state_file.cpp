#include "metrics/state_file.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "records/config.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::metrics {
namespace {

constexpr support::log::Logger kLog("zarovadav2::metrics");

}  // namespace

std::filesystem::path resolve_metrics_state_path(
    const support::Result<std::filesystem::path>& settings_folder, const char* xdg_state_home) {
  if (settings_folder)
    return *settings_folder / kMetricsStateFileName;
  if (xdg_state_home != nullptr && std::filesystem::path(xdg_state_home).is_absolute())
    return std::filesystem::path(xdg_state_home) / "zarovadav2" / kMetricsStateFileName;
  return std::filesystem::path(".zarovadav2") / kMetricsStateFileName;
}

std::filesystem::path metrics_state_path() {
  return resolve_metrics_state_path(records::config_path(), std::getenv("XDG_STATE_HOME"));
}

std::optional<MetricsState> load_metrics_state(const std::filesystem::path& path) {
  support::Result<std::string> content = support::read_stored_record(path);
  if (!content) {
    // A missing queue is the normal first run; anything else in its place is worth a debug line,
    // never more: metrics do not speak up at the default level.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
      kLog.debug("Ignoring metrics queue: {}", content.error().message());
    return std::nullopt;
  }
  return parse_metrics_state(*content);
}

support::Result<void> persist_metrics_state(const std::filesystem::path& path,
                                            const MetricsState& state) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Opened once: every step of the write stays in this folder, whatever is swapped in at its path.
  support::Result<support::WriteFolder> opened =
      support::create_folder_for_writing(folder, support::FolderLink::Follow);
  if (!opened.ok())
    return std::move(opened).error();
  return support::write_file_atomically(*opened, path.filename().native(),
                                        serialize_metrics_state(state));
}

}  // namespace zarovadav2::metrics
