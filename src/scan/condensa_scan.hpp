#pragma once

// The folder scan: the scan thread, its request (with the filter switches it applies) and the
// messages it sends, the token counts it keeps per file, and the size and extension texts of a
// node.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "support/channel.hpp"
#include "support/size_text.hpp"
#include "tree/path_map.hpp"
#include "tree/scan_stats.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::scan {

// The token counts kept for one file.
struct FileTokenCounts {
  std::optional<std::uint32_t> primary;  // GPT-5 and GPT-4o: o200k_base
  std::optional<std::uint32_t> claude;
  std::optional<std::uint32_t> fallback;  // used when the family's own count is absent

  bool operator==(const FileTokenCounts&) const = default;
};

// File path -> counts, paths compared component by component.
using FileTokenMap = tree::PathMap<FileTokenCounts>;

// What a scan thread sends to the window thread, in the order of the variants' kinds.
struct ScanMessage {
  struct Node {
    tree::TreeNode node;
  };
  struct NodeBatch {
    std::vector<tree::TreeNode> nodes;
  };
  struct FileTokens {
    FileTokenMap counts;
  };
  struct Error {
    std::string text;
  };
  struct Status {
    std::string text;
  };
  struct Stats {
    tree::ScanStats delta;
  };
  struct Finished {};

  std::variant<Node, NodeBatch, FileTokens, Error, Status, Stats, Finished> payload;
};

using ScanSender = support::Sender<ScanMessage>;
using ScanReceiver = support::Receiver<ScanMessage>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Everything one scan thread is given.
struct ScanRequest {
  ScanSender sender;
  std::filesystem::path root;
  CancelFlag cancel;
  bool include_hidden = false;
  bool respect_gitignore = true;
  bool use_default_ignores = true;
  bool include_tests = true;
  bool include_docs = true;
};

// The lower-cased (ASCII only) text after the file name's last ".", absent when the name has no
// "." but its first character, or when that text is not UTF-8.
std::optional<std::string> lower_case_extension(const std::filesystem::path& path);

// Starts the thread "condensa_internal_scan" running `run_scan_task`; a thread that cannot start
// stops the program.
std::thread start_scan_thread(ScanRequest request);

// The scan thread's body: walks, filters, builds the nodes and counts every text file, then sends
// the counts, the nodes, the completion status and Finished. Every road ends with Finished.
void run_scan_task(ScanRequest request);

}  // namespace zarovadav2::scan
