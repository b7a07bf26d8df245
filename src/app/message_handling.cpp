/*
 * Applies what the scan thread sends to the window's state, without waiting for it. Each call of
 * handle_scan_messages takes the messages queued so far; nodes are appended to the tree and linked
 * by index, and a node whose parent is not indexed yet is filed among the orphans under the
 * parent's key. The message that ends the scan, or a closed channel, runs finish_scan, which sorts
 * the tree, restores the saved selection, recounts tokens and starts the secret scan. Its order
 * matters, because later steps read what earlier ones set.
 */
#include "app/message_handling.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/background_tasks.hpp"
#include "app/helpers.hpp"
#include "metrics/client.hpp"
#include "records/project_state.hpp"
#include "support/fatal.hpp"
#include "support/log.hpp"
#include "support/named_thread.hpp"
#include "support/paths.hpp"
#include "support/size_text.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::message_handling");

// With 8 children waiting for one parent, 5 are logged and the last line says 3 more.
constexpr std::size_t kOrphansShownPerParent = 5;

std::string key_text(std::string_view key) {
  return support::path_to_text_lossy(std::filesystem::path(std::string(key)));
}

// Taking the start time out clears it, so a second call for the same scan records nothing.
void record_scan_metric(AppState& state) {
  std::optional<Instant> started = std::exchange(state.scan_started_at, std::nullopt);
  if (!started || !state.metrics)
    return;
  const auto elapsed = std::chrono::steady_clock::now() - *started;
  const auto duration_ms = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  metrics::MetricDetails details;
  details["duration_ms"] = duration_ms;
  details["scan_backend"] = std::string(state.scan_backend);
  details["file_count"] = state.scan_stats.total_files;
  details["directory_count"] = state.scan_stats.total_dirs;
  details["total_size_bytes"] = state.scan_stats.total_bytes;
  details["error_count"] = state.scan_stats.errors.size();
  metrics::record_metric(state.metrics, "workspace_scan_completed", std::nullopt,
                         std::move(details));
}

// Only reports: the nodes stay in the tree without a link from a parent. The map is emptied in any
// case, so the next scan starts without leftovers.
void report_orphans(tree::OrphanMap& orphans) {
  if (!orphans.empty()) {
    kLog.warn("Scan finished with {} unresolved orphan parent path(s).", orphans.size());
    for (const auto& [parent, waiting] : orphans) {
      kLog.warn(" - Missing Parent: {}", key_text(parent));
      const std::size_t shown = std::min(waiting.size(), kOrphansShownPerParent);
      for (std::size_t i = 0; i < shown; ++i)
        kLog.warn("   - Orphaned Child: {}", support::path_to_text_lossy(waiting[i].path));
      if (waiting.size() > kOrphansShownPerParent)
        kLog.warn("   - ...and {} more orphans for this parent",
                  waiting.size() - kOrphansShownPerParent);
    }
  }
  orphans.clear();
}

// Checks the file nodes the saved paths name. On Linux `\` is part of a name, so a saved path
// names the file written so when the tree has one; saved paths may come from another system, so
// one that names nothing reads `\` as `/`. A node's own name is never read that way.
std::size_t check_saved_files(AppState& state, const std::vector<std::string>& saved) {
  // Entry i belongs to node i; directories keep an empty name and are skipped by the matching. The
  // same loop unchecks each node, so the saved selection replaces the present marks and does not
  // add to them.
  std::vector<std::string> names(state.tree.size());
  for (std::size_t i = 0; i < state.tree.size(); ++i) {
    tree::TreeNode& node = state.tree[i];
    node.check = records::CheckState::Unchecked;
    if (!node.is_dir)
      names[i] = tree::root_relative_text(node.path, *state.root_folder);
  }
  std::size_t restored = 0;
  auto check_named = [&](const std::unordered_set<std::string>& wanted,
                         std::unordered_set<std::string>* matched) {
    for (std::size_t i = 0; i < state.tree.size(); ++i) {
      tree::TreeNode& node = state.tree[i];
      if (node.is_dir || !wanted.contains(names[i]))
        continue;
      // Noted even for a node that is already checked, since the second pass must know which saved
      // paths named a file.
      if (matched)
        matched->insert(names[i]);
      if (node.check != records::CheckState::Checked) {
        node.check = records::CheckState::Checked;
        ++restored;
      }
    }
  };
  const std::unordered_set<std::string> as_written(saved.begin(), saved.end());
  std::unordered_set<std::string> matched;
  check_named(as_written, &matched);
  std::unordered_set<std::string> with_slashes;
  // A saved "src\main.cpp" that named no file is tried again as "src/main.cpp"; one that matched
  // in the first pass is left alone, or it could check a second, unrelated file.
  for (const std::string& file : as_written) {
    if (!matched.contains(file) && file.find('\\') != std::string::npos)
      with_slashes.insert(support::backslashes_to_slashes(file));
  }
  if (!with_slashes.empty())
    check_named(with_slashes, nullptr);
  return restored;
}

// Needs an open folder, which its caller has checked. The saved options are taken over whole and
// then corrected: backend and execution mode get fixed values here, whatever was saved.
void restore_project_state(AppState& state, records::ProjectState saved) {
  const std::size_t restored = check_saved_files(state, saved.selected_files);
  if (state.root_node)
    tree::update_dir_check_states(state.tree, *state.root_node);
  state.prompt_text = std::move(saved.prompt_text);
  state.report_options = saved.report_options;
  state.report_options.backend = records::ContextBackend::Condensa;
  state.report_options.execution_mode = records::ExecutionMode::Internal;
  records::keep_settings_redaction(state.report_options, state.config.context_redact_secrets,
                                   *state.root_folder);
  // Counts nodes that were checked, not saved entries: of 3 saved files with one deleted, it shows
  // 2.
  state.status_text = fmt::format("Restored .prcl project state ({} selected files).", restored);
}

// A state that cannot be loaded is logged and an absent one passes silently; both leave selection,
// prompt and options as they are.
void apply_saved_project_state(AppState& state) {
  if (!state.root_folder)
    return;
  support::Result<std::optional<records::ProjectState>> loaded =
      records::load_project_state(*state.root_folder);
  if (!loaded.ok()) {
    kLog.warn("Failed to load project state: {}", loaded.error().message());
    return;
  }
  if (*loaded)
    restore_project_state(state, std::move(**loaded));
}

void auto_expand(AppState& state) {
  const std::uint64_t limit = state.config.auto_expand_limit;
  // 0 turns the expansion off. The limit itself still expands: with 500, a tree of 500 files opens
  // and one of 501 does not.
  if (limit == 0 || state.scan_stats.total_files > limit)
    return;
  kLog.info("Auto-expanding nodes as total file count ({}) <= limit ({}).",
            state.scan_stats.total_files, limit);
  if (!state.root_node || *state.root_node >= state.tree.size())
    return;
  for (std::size_t child : state.tree[*state.root_node].children) {
    if (child < state.tree.size())
      state.tree[child].expanded = true;
  }
}

void start_secret_indicator_scan(AppState& state) {
  const records::AppConfig& config = state.config;
  // The scan runs only when the indicators are shown and at least one of the two secret settings
  // is on, and not while an earlier one is still marked as running.
  if (!config.show_secret_indicators_in_tree ||
      !(config.context_security_check || config.context_redact_secrets) ||
      state.secret_scan_running || !state.root_folder)
    return;
  std::vector<std::string> paths;
  std::size_t position = 0;
  while (std::optional<std::string> path =
             next_file_rel_path(state.tree, position, *state.root_folder))
    paths.push_back(std::move(*path));
  // Leaves before the running flag is set; with no task to end it, the flag would block later
  // scans.
  if (paths.empty())
    return;

  state.secret_scan_running = true;
  // State and task share this flag, so the task can still read it after the state has replaced its
  // pointer.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  state.secret_scan_cancel = cancel;
  if (!state.task_sender)
    support::stop_program("Task sender should exist");
  TaskSender sender = *state.task_sender;
  // No value means no limit is passed on; a setting of 0 or below leads to that.
  std::optional<std::uint64_t> limit;
  if (config.max_file_size_preview > 0)
    limit = static_cast<std::uint64_t>(config.max_file_size_preview);
  support::start_named_thread("tree_secret_indicator_scan", "Failed to spawn secret indicator scan",
                              [sender = std::move(sender), root = *state.root_folder,
                               paths = std::move(paths), limit, cancel]() mutable {
                                run_secret_indicator_task(std::move(sender), std::move(root),
                                                          std::move(paths), limit,
                                                          std::move(cancel));
                              })
      .detach();
}

// Runs on the scan's last message or on a channel closed without one. The saved state is applied
// before the recount because the total depends on the checked files and can depend on the
// tokenizer model in the restored options. Old findings are dropped before the new secret scan
// starts, so that the clearing cannot remove its results.
void finish_scan(AppState& state) {
  kLog.info("Scan finished message received.");
  state.scanning = false;
  state.running_task.reset();
  state.scan_receiver.reset();

  state.scan_stats.finalize();
  state.status_text =
      fmt::format("Scan complete: {} files, {} dirs, {}", state.scan_stats.total_files,
                  state.scan_stats.total_dirs, support::format_size(state.scan_stats.total_bytes));
  record_scan_metric(state);
  report_orphans(state.orphan_nodes);
  tree::sort_tree_children(state.tree, state.root_node);
  ++state.tree_revision;
  apply_saved_project_state(state);
  recount_selection_tokens(state);

  state.secret_flagged_paths.clear();
  state.secret_findings.clear();
  state.findings_report_path.reset();
  state.show_findings_window = false;
  auto_expand(state);
  start_secret_indicator_scan(state);
}

// Indexes, links and counts the node at `index`, the newest one: every node after it is still
// unknown to the index, the orphans and the counts.
void link_scan_node(tree::TreeState& tree, std::size_t index) {
  // A reference into the vector: nothing in this function may append to tree.tree, or it would
  // dangle.
  tree::TreeNode& inserted = tree.tree[index];
  // The node stays where it is for the rest of this call, so its key may view its path.
  std::string key_storage;
  const std::string_view key = tree::path_key_view(inserted.path.native(), key_storage);

  if (!tree.root_node && tree.root_folder && key == tree::path_key(*tree.root_folder)) {
    tree.root_node = index;
    inserted.expanded = true;
    kLog.debug("Root node added: ID {}, Path: {}", index,
               support::path_to_text_lossy(inserted.path));
  }

  // A node's own key never equals its parent's, so the index entry can be made last.
  std::optional<std::string_view> parent = tree::parent_key(key);
  const std::size_t* parent_index = parent ? tree.path_index.find_key(*parent) : nullptr;
  // An indexed position beyond the newest node is not accepted as a parent, which also keeps the
  // access below in range.
  if (parent_index && *parent_index <= index) {
    tree.tree[*parent_index].children.push_back(index);
    std::optional<std::vector<tree::OrphanEntry>> waiting;
    if (!tree.orphan_nodes.empty())
      waiting = tree.orphan_nodes.extract_key(key);
    // If "/a/b/f" came before "/a/b", it waits under the key "/a/b"; once "/a/b" is linked to
    // "/a", the index of f joins its children.
    if (waiting) {
      kLog.debug("Node {} ({}) resolved {} orphans.", index,
                 support::path_to_text_lossy(inserted.path), waiting->size());
      for (const tree::OrphanEntry& orphan : *waiting)
        inserted.children.push_back(orphan.index);
    }
  } else if (tree.root_node != index) {
    if (parent) {
      // The texts would be built even with the trace off, so the level is asked first; this can
      // run for many nodes.
      if (support::log::would_log(support::log::Level::Trace, kLog.target()))
        kLog.trace("Orphaned node {} (parent {} not found yet). Storing.",
                   support::path_to_text_lossy(inserted.path), key_text(*parent));
      std::vector<tree::OrphanEntry>* waiting = tree.orphan_nodes.find_key(*parent);
      if (!waiting) {
        tree.orphan_nodes.insert_or_assign_key(std::string(*parent), {});
        waiting = tree.orphan_nodes.find_key(*parent);
      }
      waiting->push_back(tree::OrphanEntry{index, inserted.path});
    } else if (!tree.root_node) {
      kLog.error("Node {} has no parent but is not root, and root not yet found.",
                 support::path_to_text_lossy(inserted.path));
    }
  }
  // If a path arrives twice, the later node takes over the key, and children that follow are
  // linked to it.
  tree.path_index.insert_or_assign_key(key, index);

  if (tree.root_folder)
    tree.scan_stats.record_node(inserted, *tree.root_folder);
}

void insert_nodes(AppState& state, std::vector<tree::TreeNode> nodes) {
  // A key is never longer than its path.
  std::size_t key_bytes = 0;
  for (const tree::TreeNode& node : nodes)
    key_bytes += node.path.native().size();
  state.path_index.reserve_more(nodes.size(), key_bytes);
  // A scan sends its whole tree as one batch into an empty tree: the batch's list becomes the
  // tree, so no node is moved and no fresh memory is written, and each node is then linked in
  // list order just as if it had been appended alone.
  if (state.tree.empty()) {
    state.tree = std::move(nodes);
    for (std::size_t index = 0; index < state.tree.size(); ++index)
      link_scan_node(state, index);
    // One step for the whole batch; the path below raises the revision once per node.
    ++state.tree_revision;
    return;
  }
  state.tree.reserve(state.tree.size() + nodes.size());
  for (tree::TreeNode& node : nodes)
    insert_scan_node(state, std::move(node));
}

void add_file_tokens(scan::FileTokenMap& stored, scan::FileTokenMap counts) {
  // A scan's one map arrives while nothing is stored: taken whole, its keys are not copied.
  if (stored.empty()) {
    stored = std::move(counts);
    return;
  }
  for (const auto& [key, value] : counts)
    stored.insert_or_assign_key(key, value);
}

// Returns true for the message that ends the scan.
bool apply_scan_message(AppState& state, scan::ScanMessage message) {
  using Message = scan::ScanMessage;
  return std::visit(
      [&state](auto&& payload) -> bool {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, Message::Node>) {
          insert_scan_node(state, std::move(payload.node));
        } else if constexpr (std::is_same_v<Payload, Message::NodeBatch>) {
          insert_nodes(state, std::move(payload.nodes));
        } else if constexpr (std::is_same_v<Payload, Message::FileTokens>) {
          add_file_tokens(state.file_token_counts, std::move(payload.counts));
        } else if constexpr (std::is_same_v<Payload, Message::Error>) {
          kLog.error("Scan error reported: {}", payload.text);
          state.status_text = fmt::format("Scan error: {}", payload.text);
          // Moves the text, so it has to come after the log and status lines that read it.
          state.scan_stats.add_error(std::move(payload.text));
        } else if constexpr (std::is_same_v<Payload, Message::Status>) {
          state.status_text = std::move(payload.text);
        } else if constexpr (std::is_same_v<Payload, Message::Stats>) {
          state.scan_stats.merge(std::move(payload.delta));
        } else if constexpr (std::is_same_v<Payload, Message::Finished>) {
          finish_scan(state);
          return true;
        }
        return false;
      },
      std::move(message.payload));
}

}  // namespace

void insert_scan_node(tree::TreeState& tree, tree::TreeNode node) {
  tree.tree.push_back(std::move(node));
  link_scan_node(tree, tree.tree.size() - 1);
  ++tree.tree_revision;
}

// Walks the nodes step by step: the caller starts position at 0 and passes it back until nothing
// is returned. Directories and files without a path relative to the root are skipped, and position
// ends at the list's size.
std::optional<std::string> next_file_rel_path(const std::vector<tree::TreeNode>& nodes,
                                              std::size_t& position,
                                              const std::filesystem::path& root_folder) {
  while (position < nodes.size()) {
    const tree::TreeNode& node = nodes[position++];
    if (node.is_dir)
      continue;
    if (std::optional<std::string> relative = tree::relative_key(node.path, root_folder))
      return support::to_utf8_lossy(*relative);
  }
  return std::nullopt;
}

void handle_scan_messages(AppState& state) {
  if (!state.scan_receiver)
    return;
  // Finished clears `scan_receiver`; messages already queued behind it are still applied.
  scan::ScanReceiver receiver = std::move(*state.scan_receiver);
  bool finished = false;
  while (true) {
    support::ReceiveResult<scan::ScanMessage> received = receiver.try_receive();
    if (received.status == support::ReceiveStatus::Empty)
      break;
    if (received.status == support::ReceiveStatus::Closed) {
      // The scan thread is gone without saying so; the window must not stay busy for ever.
      if (!finished) {
        kLog.warn("Scan channel closed without a finished message; treating the scan as finished.");
        finish_scan(state);
        finished = true;
      }
      break;
    }
    // The call stands left of || so that it runs for messages behind Finished too; swapped, they
    // would be taken from the channel and lost.
    finished = apply_scan_message(state, std::move(*received.value)) || finished;
  }
  // Put back for the next call only while the scan goes on; otherwise the receiver ends with this
  // function.
  if (!finished)
    state.scan_receiver = std::move(receiver);
}

}  // namespace zarovadav2::app
