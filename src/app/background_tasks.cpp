#include "app/background_tasks.hpp"

#include <exception>
#include <utility>

#include "secrets/detection.hpp"

namespace zarovadav2::app {
namespace {

bool is_set(const fs::CancelFlag& cancel) {
  return cancel && cancel->load();
}

// g++ 12 reports a string moved into a variant as maybe uninitialized (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <typename Result>
void send_result(const TaskSender& sender, Result result) {
  TaskMessage message{TaskMessage::SecretIndicatorResult{std::move(result)}};
  sender.send(std::move(message));
}
#pragma GCC diagnostic pop

}  // namespace

void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               fs::CancelFlag cancel) {
  std::optional<secret_detection::SecretScanResult> scanned;
  std::string failure;
  try {
    scanned = secret_detection::scan_files_for_secrets(root, paths, limit, cancel);
  } catch (const std::exception& error) {
    failure = error.what();
  }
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
