#include "metrics/state_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zarovadav2::metrics {
namespace {

Error path_error(std::string_view what, const std::filesystem::path& path, int errno_value) {
  return Error::format("{} {}", what, path.string()).with_cause(system_error_text(errno_value));
}

// Stand-in for the settings folder until the shared one is available.
Result<std::filesystem::path> settings_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".zarovadav2";
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return std::filesystem::path(entry->pw_dir) / ".zarovadav2";
  return Error("Could not determine user home directory");
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return Error(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// Stand-in for the shared atomic write until it is available.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp_file_name = path.filename().string();
  temp_file_name.insert(0, 1, '.');
  temp_file_name += ".XXXXXX";
  std::string temp_name = (path.parent_path() / temp_file_name).string();
  int fd = mkstemp(temp_name.data());
  if (fd < 0)
    return path_error("Failed to write", temp_name, errno);
  Result<void> written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0)
    written = Error(system_error_text(errno));
  if (::close(fd) != 0 && written)
    written = Error(system_error_text(errno));
  if (!written) {
    ::unlink(temp_name.c_str());
    return Error::format("Failed to write {}", temp_name)
        .with_cause(std::move(written).error().message());
  }
  if (::rename(temp_name.c_str(), path.c_str()) != 0) {
    int rename_errno = errno;
    ::unlink(temp_name.c_str());
    return path_error("Failed to replace", path, rename_errno);
  }
  return {};
}

}  // namespace

std::filesystem::path resolve_metrics_state_path(
    const Result<std::filesystem::path>& settings_folder, const char* xdg_state_home) {
  if (settings_folder)
    return *settings_folder / METRICS_STATE_FILE_NAME;
  if (xdg_state_home != nullptr && std::filesystem::path(xdg_state_home).is_absolute())
    return std::filesystem::path(xdg_state_home) / "zarovadav2" / METRICS_STATE_FILE_NAME;
  return std::filesystem::path(".zarovadav2") / METRICS_STATE_FILE_NAME;
}

std::filesystem::path metrics_state_path() {
  return resolve_metrics_state_path(settings_folder(), std::getenv("XDG_STATE_HOME"));
}

std::optional<MetricsState> load_metrics_state(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  return parse_metrics_state(content.str());
}

Result<void> persist_metrics_state(const std::filesystem::path& path, const MetricsState& state) {
  std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return path_error("Failed to create", folder, ec.value());
  }
  return write_file_atomically(path, serialize_metrics_state(state));
}

}  // namespace zarovadav2::metrics
