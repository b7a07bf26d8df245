#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/task_message.hpp"
#include "scan/condensa_scan.hpp"

namespace zarovadav2::app {

// The body of the thread "tree_secret_indicator_scan": scans the files for secret-like text and
// sends the flagged paths with the number of files scanned, or nothing once `cancel` is set. A
// scan that fails sends its error text, so the window never waits on it for ever.
void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               fs::CancelFlag cancel);

}  // namespace zarovadav2::app
