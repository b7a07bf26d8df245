#include "app/background_tasks.hpp"

#include <exception>
#include <utility>

#include "secret_detection.hpp"

namespace zarovadav2::app {
namespace {

bool is_set(const fs::CancelFlag& cancel) {
  return cancel && cancel->load();
}

}  // namespace

void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               fs::CancelFlag cancel) {
  TaskMessage::SecretIndicatorResult message;
  try {
    secret_detection::SecretScanResult result =
        secret_detection::scan_files_for_secrets(root, paths, limit, cancel);
    message.result = TaskMessage::SecretIndicators{std::move(result.flagged_paths),
                                                   result.files_scanned};
  } catch (const std::exception& error) {
    message.result = std::string(error.what());
  }
  if (is_set(cancel))
    return;
  sender.send(TaskMessage{std::move(message)});
}

}  // namespace zarovadav2::app
