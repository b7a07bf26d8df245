#include "scan/condensa_scan.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "condensa/walk.hpp"
#include "scan/file_token_counting.hpp"
#include "scan/path_filters.hpp"
#include "support/ascii.hpp"
#include "support/named_thread.hpp"
#include "support/parallel_for.hpp"
#include "support/size_text.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::scan {
namespace {

class ScanReporter {
 public:
  explicit ScanReporter(const ScanSender& sender) : sender_(sender) {}

  void status(std::string text) const { send({ScanMessage::Status{std::move(text)}}); }
  void error(std::string text) const { send({ScanMessage::Error{std::move(text)}}); }
  void finished() {
    finished_ = true;
    send({ScanMessage::Finished{}});
  }
  void send(ScanMessage message) const { sender_.send(std::move(message)); }
  bool has_finished() const { return finished_; }

 private:
  const ScanSender& sender_;
  bool finished_ = false;
};

bool cancelled(const ScanRequest& request) {
  return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

// The walked file's path below the root as bytes; the walk joins the root as given with the names
// below it, so the bytes are exact even where the relative text had to replace some.
std::string_view relative_bytes(const condensa::ScannedFile& file,
                                const std::filesystem::path& root) {
  std::string_view path = file.path;
  const std::string& root_text = root.native();
  if (path.size() >= root_text.size() && path.compare(0, root_text.size(), root_text) == 0) {
    path.remove_prefix(root_text.size());
    while (!path.empty() && path.front() == '/')
      path.remove_prefix(1);
    return path;
  }
  return file.relative_path;
}

bool keep_file(const ScanRequest& request, const std::string& relative_path) {
  // The folder's own `.prcl` holds the previous context block and the project state: selecting
  // them would pack the old block into the next one.
  if (relative_path.rfind(".prcl/", 0) == 0)
    return false;
  if (request.use_default_ignores && is_generated_or_binary(relative_path))
    return false;
  if (!request.include_tests && is_test_path(relative_path))
    return false;
  if (!request.include_docs && is_doc_path(relative_path))
    return false;
  return true;
}

// The switches' tests are pure and cost tens of milliseconds on a large tree: they run on several
// threads, in blocks of files, and the survivors keep the walk's order.
void drop_filtered_files(const ScanRequest& request, std::vector<condensa::ScannedFile>& files) {
  constexpr std::size_t kFilesPerBlock = 4096;
  std::vector<char> kept(files.size());
  const std::size_t blocks = (files.size() + kFilesPerBlock - 1) / kFilesPerBlock;
  support::parallel_for_each_index(
      blocks, support::worker_threads(blocks, 2), "scan_filter", [&](std::size_t block, unsigned) {
        const std::size_t end = std::min(files.size(), (block + 1) * kFilesPerBlock);
        for (std::size_t i = block * kFilesPerBlock; i < end; ++i)
          kept[i] = keep_file(request, files[i].relative_path) ? 1 : 0;
      });
  std::size_t out = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (kept[i] && out != i)
      files[out] = std::move(files[i]);
    out += kept[i] ? 1 : 0;
  }
  files.resize(out);
}

tree::TreeNode folder_node(std::filesystem::path path) {
  tree::TreeNode node;
  node.path = std::move(path);
  node.size_text = support::format_size(0);
  node.is_dir = true;
  return node;
}

// Adds every folder above the file ("a", "a/b" for "a/b/c.rs") to `prefixes`.
void add_folder_prefixes(std::string_view relative, std::set<std::string>& prefixes) {
  for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
       slash = relative.find('/', slash + 1)) {
    if (slash > 0)
      prefixes.emplace(relative.substr(0, slash));
  }
}

void run_scan_steps(ScanRequest& request, ScanReporter& report) {
  report.status("Walking file tree via Condensa engine...");
  if (cancelled(request))
    return report.finished();

  condensa::WalkOptions options;
  if (request.use_default_ignores)
    options.excludes = default_scan_excludes();
  options.max_file_size = condensa::kDefaultMaxFileSize;
  options.include_hidden = request.include_hidden;
  options.respect_gitignore = request.respect_gitignore;
  std::vector<condensa::ScannedFile> files = condensa::scan_repository(request.root, options);
  if (cancelled(request)) {
    report.status("Scan cancelled.");
    return report.finished();
  }

  drop_filtered_files(request, files);
  report.status(fmt::format("Indexing {} files...", files.size()));

  std::vector<const condensa::ScannedFile*> counted;
  counted.reserve(files.size());
  for (const condensa::ScannedFile& file : files) {
    if (!file.relative_path.empty())
      counted.push_back(&file);
  }
  // The nodes and the map's keys don't depend on the counts: they are made while the helper
  // threads count, and the counts go into the map's entries afterwards. A cancel seen here
  // leaves the rest to the counting, which sees it before its first file.
  std::vector<tree::TreeNode> nodes;
  FileTokenMap token_map;
  std::vector<FileTokenCounts*> token_slots(counted.size());
  bool nodes_made = false;
  auto make_nodes = [&] {
    std::set<std::string> prefixes;
    for (const condensa::ScannedFile& file : files) {
      if (cancelled(request))
        return;
      add_folder_prefixes(relative_bytes(file, request.root), prefixes);
    }
    nodes.reserve(1 + prefixes.size() + files.size());
    nodes.push_back(folder_node(request.root));
    for (const std::string& prefix : prefixes)
      nodes.push_back(folder_node(request.root / prefix));
    token_map.reserve(counted.size());
    for (std::size_t i = 0; i < counted.size(); ++i) {
      const condensa::ScannedFile& file = *counted[i];
      tree::TreeNode node;
      node.path = file.path;
      node.size = file.size.value_or(0);
      node.size_text = support::format_size(node.size);
      node.extension = lower_case_extension(node.path);
      token_slots[i] = &token_map.insert_or_assign(node.path, FileTokenCounts{});
      nodes.push_back(std::move(node));
    }
    nodes_made = true;
  };
  std::optional<std::vector<FileTokenCounts>> counts =
      count_scanned_files(request.root, counted, request.cancel, make_nodes);
  if (!counts || !nodes_made) {
    report.status("Scan cancelled.");
    return report.finished();
  }
  for (std::size_t i = 0; i < counted.size(); ++i)
    *token_slots[i] = (*counts)[i];

  const std::size_t file_nodes = counted.size();
  report.send({ScanMessage::FileTokens{std::move(token_map)}});
  report.send({ScanMessage::NodeBatch{std::move(nodes)}});
  report.status(fmt::format("Scan completed: {} files indexed", file_nodes));
  report.finished();
}

}  // namespace

std::optional<std::string> lower_case_extension(const std::filesystem::path& path) {
  std::string_view text = path.native();
  const std::size_t slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  std::string_view extension = name.substr(dot + 1);
  if (!support::is_valid_utf8(extension))
    return std::nullopt;
  return support::ascii_lower(extension);
}

std::thread start_scan_thread(ScanRequest request) {
  return support::start_named_thread(
      "condensa_internal_scan", "Failed to spawn Condensa scan thread",
      [request = std::move(request)]() mutable { run_scan_task(std::move(request)); });
}

void run_scan_task(ScanRequest request) {
  const ScanSender sender = request.sender;
  ScanReporter report(sender);
  // Whatever goes wrong, the window must learn that this scan is over.
  try {
    run_scan_steps(request, report);
  } catch (const std::exception& error) {
    if (!report.has_finished()) {
      report.error(fmt::format("Scan failed: {}", error.what()));
      report.finished();
    }
  } catch (...) {
    if (!report.has_finished()) {
      report.error("Scan failed: unknown error");
      report.finished();
    }
  }
}

}  // namespace zarovadav2::scan
