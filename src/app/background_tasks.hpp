#pragma once

// The bodies of the background jobs the window starts, each on its own named thread: context
// generation, the legacy report, the compression comparison, the live preview and the tree's
// secret-marker scan.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.hpp"
#include "app/task_message.hpp"
#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "report/report_data.hpp"
#include "scan/condensa_scan.hpp"
#include "support/error.hpp"

namespace zarovadav2::app {

// Every body owns its inputs, reports only through `sender` (a send to a closed window is
// dropped) and ends; none of them touches the application state.

// Blocks from this size on are counted by the generation job itself.
inline constexpr std::size_t kCountInJobBytes = 256 * 1024;

// The block's file inside the opened folder.
std::filesystem::path context_block_path(const std::filesystem::path& root);

// Thread "condensa_generator": "Running internal Parcelon compatibility formatter...", the
// generation, ContextGenerated with the wrapped block, then the block written to
// `<root>/.prcl/context_block.md` atomically (the previous block stays whole on any failure) and
// TaskFinished with the path. Failures: "Internal context generation failed: {}", "Failed to
// write context block: {}" ("Failed to create {folder}" or "Failed to write {file}").
// With `clipboard` and the options' auto-copy, the job copies the block itself, beside writing
// it, and ContextGenerated carries the outcome; without, the window copies it.
void run_generate_task(TaskSender sender, generate::ContextRequest request, std::string prompt,
                       records::ReportOptions options,
                       std::shared_ptr<Desktop> clipboard = nullptr);

// Thread "report_generator": "Failed to collect report data: {}" when `data` failed; else
// "Formatting report...", the rendering ("Failed to format report content: {}"),
// ContextGenerated, "Saving report to {}...", the file written at `path` without creating
// folders ("Failed to write report file: {}" with the system's text), TaskFinished.
// `clipboard` as for the generation.
void run_report_task(TaskSender sender, std::string prompt, std::filesystem::path path,
                     support::Result<report::ReportData> data, records::ReportOptions options,
                     std::shared_ptr<Desktop> clipboard = nullptr);

// Thread "compression_token_comparison": one CompressionComparisonResult, nothing written.
void run_compression_comparison_task(TaskSender sender, generate::ContextRequest request,
                                     std::string prompt, records::ReportOptions options);

// Thread "live_context_preview": one LivePreviewResult; no status, no file.
void run_live_preview_task(TaskSender sender, generate::ContextRequest request, std::string prompt,
                           records::ReportOptions options);

// The body of the thread "tree_secret_indicator_scan": scans the files for secret-like text and
// sends the flagged paths with the number of files scanned, or nothing once `cancel` is set. A
// scan that fails sends its error text, so the window never waits on it for ever.
void run_secret_indicator_task(TaskSender sender, std::filesystem::path root,
                               std::vector<std::string> paths, std::optional<std::uint64_t> limit,
                               scan::CancelFlag cancel);

}  // namespace zarovadav2::app
