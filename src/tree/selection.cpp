/*
 * Saves the check marks of a tree as JSON and reads them back, either onto the nodes of an open
 * tree or as a plain list of files. Saving and loading both build their keys with walk_keys,
 * starting from the root's children with an empty prefix, so a key written by one is found by the
 * other. Both readers go through read_file, which parses the whole content before anything is
 * applied. load_selection then matches keys against the tree in memory, while load_selection_paths
 * checks them against the disk and needs no tree.
 */
#include "tree/selection.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "support/atomic_file.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/time.hpp"
#include "tree/path_map.hpp"

namespace zarovadav2::tree {
namespace {

constexpr support::log::Logger kLog("zarovadav2::selection");

// A top-level node has an empty parent, so its key is "src" and not "/src"; a file below it
// becomes "src/main.cpp".
std::string join_key(const std::string& parent_rel, const std::string& name) {
  if (parent_rel.empty())
    return name;
  return parent_rel + "/" + name;
}

// Visits a node before its children and stores one value per key, with make_value choosing what is
// stored. The recursion goes as deep as the folders are nested and relies on the child lists
// having no cycle.
template <typename Value, typename MakeValue>
void walk_keys(const std::vector<tree::TreeNode>& nodes, std::size_t index,
               const std::string& parent_rel, std::unordered_map<std::string, Value>& map,
               const MakeValue& make_value) {
  // A child index outside the node list is passed over, so each index handed to make_value is a
  // valid one.
  if (index >= nodes.size())
    return;
  const tree::TreeNode& node = nodes[index];
  std::string rel = join_key(parent_rel, tree::display_name(node));
  // If two nodes produce the same key, the one visited last replaces the earlier one.
  map.insert_or_assign(rel, make_value(index, node));
  if (!node.is_dir)
    return;
  for (std::size_t child : node.children)
    walk_keys(nodes, child, rel, map, make_value);
}

std::string serialize(const SelectionData& data) {
  // Sorted keys make two saves of one tree byte-identical; readers take any order.
  std::vector<std::pair<std::string_view, records::CheckState>> entries(data.selection.begin(),
                                                                        data.selection.end());
  // Keys are unique in the map, so the key alone decides the order and the state is never the
  // tie-breaker. The string views point into data.selection, which must stay unchanged until the
  // writer is done.
  std::sort(entries.begin(), entries.end());
  support::json::Writer writer;
  writer.begin_object();
  writer.member("app_version", data.app_version);
  writer.member("timestamp", data.timestamp);
  writer.member("root_path", data.root_path);
  writer.key("selection").begin_object();
  for (const auto& [key, state] : entries)
    writer.key(key).write(state);
  writer.end_object();
  writer.end_object();
  return writer.take();
}

// Wraps a failure in the text for its stage: the open error carries the root cause, the parse
// error the parser's full message. Both texts name the file.
support::Result<SelectionData> read_file(const std::filesystem::path& file) {
  support::Result<std::string> content = support::read_named_input(file);
  if (!content.ok())
    return support::Error(selection_file_open_error(file, content.error().root_cause()));
  support::Result<SelectionData> data = read_selection_data(*content);
  if (!data.ok())
    return support::Error(selection_file_parse_error(file, data.error().message()));
  return data;
}

// A key may only name something inside the folder it is joined to.
std::optional<std::filesystem::path> existing_file_inside(const std::filesystem::path& root,
                                                          const std::string& key) {
  std::optional<std::filesystem::path> joined = support::join_relative_path(root, key);
  if (!joined) {
    kLog.debug("Skipping selection entry '{}': it leaves the folder.", key);
    return std::nullopt;
  }
  // The error_code overload reports failure as false instead of throwing, so an unreadable or
  // missing path and a folder all end as a skipped entry.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*joined, error)) {
    kLog.debug("Skipping selection entry '{}': no such file.", key);
    return std::nullopt;
  }
  // is_regular_file follows symbolic links, so a key that looks local can still lead to a file
  // elsewhere. This test comes after the join test because that one has only the key's text to go
  // by.
  if (!support::is_within(root, *joined)) {
    kLog.debug("Skipping selection entry '{}': it resolves outside the folder.", key);
    return std::nullopt;
  }
  return joined;
}

}  // namespace

// The path is turned into lossy text here and in the two functions below, so a file name that is
// not valid UTF-8 can still appear in a message.
std::string selection_file_create_error(const std::filesystem::path& file, std::string_view cause) {
  return fmt::format("Failed to create selection file '{}': {}", support::path_to_text_lossy(file),
                     cause);
}

std::string selection_file_open_error(const std::filesystem::path& file, std::string_view cause) {
  return fmt::format("Failed to open selection file '{}': {}", support::path_to_text_lossy(file),
                     cause);
}

std::string selection_file_parse_error(const std::filesystem::path& file, std::string_view cause) {
  return fmt::format("Failed to parse selection file '{}': {}", support::path_to_text_lossy(file),
                     cause);
}

std::string selection_write_error(std::string_view cause) {
  return fmt::format("Failed to serialize or write selection data: {}", cause);
}

// Stores each node's own mark, folders included, so Partial marks are written as well.
void collect_check_states(const std::vector<tree::TreeNode>& nodes, std::size_t index,
                          const std::string& parent_rel, CheckStateMap& map) {
  walk_keys(nodes, index, parent_rel, map,
            [](std::size_t, const tree::TreeNode& node) { return node.check; });
}

// Stores positions in the node list, which hold only as long as that list is not reordered or
// rebuilt.
void build_selection_path_map(const std::vector<tree::TreeNode>& nodes, std::size_t index,
                              const std::string& parent_rel, SelectionPathMap& map) {
  walk_keys(nodes, index, parent_rel, map,
            [](std::size_t index, const tree::TreeNode&) { return index; });
}

support::Result<void> save_selection(const tree::TreeState& tree,
                                     const std::filesystem::path& file) {
  kLog.info("Collecting selection state for saving...");
  // A missing root becomes the list size, which is one past the last valid index, so the range
  // test below catches both a missing and a bad root.
  const std::size_t root = tree.root_node.value_or(tree.tree.size());
  if (root >= tree.tree.size()) {
    kLog.error("Root node ID {} is invalid during save selection.", root);
    return support::Error("Invalid root node ID during save.");
  }
  CheckStateMap states;
  // Starting below the root keeps the root folder's own name out of the keys, so a selection can
  // be applied to the same tree under another folder name.
  for (std::size_t child : tree.tree[root].children)
    collect_check_states(tree.tree, child, "", states);
  kLog.info("Collected state for {} nodes.", states.size());

  SelectionData data;
  data.app_version = std::string(records::kAppVersion);
  data.timestamp = support::format_rfc3339_local(std::chrono::system_clock::now());
  data.root_path = tree.root_folder ? support::path_to_text_lossy(*tree.root_folder) : "";
  data.selection = std::move(states);

  kLog.info("Saving selection state to {}", support::path_to_text_lossy(file));
  // A save killed before it finished left its temporary file beside the selection file.
  support::remove_stale_temp_files_beside(file);
  // Passed by reference and read only after a failure, where it decides whether the message speaks
  // of creating the file or of writing it.
  support::AtomicWriteStep failed_step = support::AtomicWriteStep::Create;
  support::Result<void> written =
      support::write_file_atomically(file, serialize(data), failed_step);
  if (!written.ok()) {
    const std::string& cause = written.error().root_cause();
    return support::Error(failed_step == support::AtomicWriteStep::Create
                              ? selection_file_create_error(file, cause)
                              : selection_write_error(cause));
  }
  kLog.info("Selection state saved successfully.");
  return {};
}

// Parses content without touching the disk or a tree. Data is returned only when the whole record
// was read, so a caller never gets a half-filled one.
support::Result<SelectionData> read_selection_data(std::string_view content) {
  SelectionData data;
  std::optional<support::json::ReadError> error = support::json::parse(
      content, support::json::Source::Stream, [&](support::json::Reader& reader) {
        // Reads into a local map and moves it to data only on success. A state that cannot be read
        // returns false, which ends the map and is passed on to the record reader.
        auto read_selection = [&](support::json::Reader& inner) {
          std::unordered_map<std::string, records::CheckState> selection;
          bool ok = inner.read_map([&](support::json::Reader& member, std::string key) {
            records::CheckState state{};
            if (!member.read(state))
              return false;
            // When a key occurs twice in the content, the later state wins.
            selection.insert_or_assign(std::move(key), state);
            return true;
          });
          if (ok)
            data.selection = std::move(selection);
          return ok;
        };
        return reader.read_record(
            "SelectionData",
            {support::json::field("app_version", data.app_version),
             support::json::field("timestamp", data.timestamp),
             support::json::field("root_path", data.root_path),
             support::json::Field{"selection", support::json::Presence::Required, read_selection}});
      });
  if (error)
    return error->to_error();
  return data;
}

support::Result<SelectionData> load_selection(tree::TreeState& tree,
                                              const std::filesystem::path& file) {
  kLog.info("Loading selection state from {}", support::path_to_text_lossy(file));
  // Reading comes before any change to the tree, so a file that cannot be opened or parsed leaves
  // every mark as it was.
  support::Result<SelectionData> loaded = read_file(file);
  if (!loaded.ok())
    return loaded;
  SelectionData& data = *loaded;
  kLog.info("Selection file (v{}) loaded successfully. Saved for root: {}", data.app_version,
            data.root_path);

  kLog.debug("Building path map of current tree for applying selection...");
  const std::size_t root = tree.root_node.value_or(tree.tree.size());
  if (root >= tree.tree.size()) {
    kLog.error("Root node ID {} is invalid during load selection.", root);
    return support::Error("Invalid root node ID during load.");
  }
  // One pass over the tree builds this map, so each saved key costs a single lookup instead of a
  // walk through the folders.
  SelectionPathMap paths;
  for (std::size_t child : tree.tree[root].children)
    build_selection_path_map(tree.tree, child, "", paths);
  kLog.debug("Path map built with {} entries.", paths.size());

  kLog.debug("Applying loaded selection states...");
  std::size_t applied = 0;
  std::size_t not_found = 0;
  // Only nodes named in the file are changed; the others keep their present mark. With five
  // entries of which three match, applied ends at 3 and not_found at 2.
  for (const auto& [key, state] : data.selection) {
    auto found = paths.find(key);
    if (found == paths.end()) {
      kLog.trace("Path '{}' from selection file not found in current tree.", key);
      ++not_found;
      continue;
    }
    if (found->second >= tree.tree.size()) {
      kLog.error("Mapped node ID {} not found in nodes vector for path '{}'.", found->second, key);
      continue;
    }
    tree.tree[found->second].check = state;
    ++applied;
  }
  // selection_counts reuses its stored result while this number is unchanged, so it has to rise
  // after marks are written directly to the nodes. It rises even when no entry matched.
  ++tree.selection_revision;
  if (not_found > 0)
    kLog.warn("{} paths from the selection file were not found in the current directory structure.",
              not_found);
  kLog.info("Applied selection state to {} nodes.", applied);
  return loaded;
}

std::optional<RequestFilePath> next_checked_file_path_for_request(
    const std::vector<tree::TreeNode>& nodes, std::size_t& position,
    const std::filesystem::path& root_folder) {
  std::optional<std::string> text = tree::next_checked_file_path(nodes, position, root_folder);
  if (!text)
    return std::nullopt;
  // next_checked_file_path leaves position one past the node it found: a hit at index 6 returns
  // with position 7, so the node is at position - 1. The name falls back to the text when no
  // relative key exists, and must be built before text is moved from.
  std::string name = tree::relative_key(nodes[position - 1].path, root_folder).value_or(*text);
  return RequestFilePath{std::move(*text), std::move(name)};
}

std::optional<std::string> next_existing_selected_file(
    std::unordered_map<std::string, records::CheckState>& selection,
    const std::filesystem::path& root) {
  while (!selection.empty()) {
    // Extracting takes the entry out of the map and gives ownership of its key, so the key can be
    // moved to the caller and each call goes on where the last one stopped.
    auto node = selection.extract(selection.begin());
    // Unchecked and Partial entries are used up without looking at the disk.
    if (node.mapped() != records::CheckState::Checked)
      continue;
    // The saved key names the file as written when such a file exists: on Linux `\` is part
    // of a name. Only a key that names nothing is read with `\` as a separator.
    if (existing_file_inside(root, node.key()))
      return std::move(node.key());
    std::string key = support::backslashes_to_slashes(node.key());
    // The converted key is what gets returned, so `src\a.cpp` comes back as "src/a.cpp" if that
    // file exists.
    if (existing_file_inside(root, key))
      return key;
  }
  return std::nullopt;
}

support::Result<std::vector<std::string>> load_selection_paths(const std::filesystem::path& root,
                                                               const std::filesystem::path& file) {
  kLog.info("Loading CLI selection paths from {}", support::path_to_text_lossy(file));
  support::Result<SelectionData> loaded = read_file(file);
  if (!loaded.ok())
    return std::move(loaded).error();
  std::vector<std::string> paths;
  while (std::optional<std::string> path = next_existing_selected_file(loaded->selection, root))
    paths.push_back(std::move(*path));
  // The map gives its entries in no fixed order, so sorting makes the result repeatable and brings
  // equal paths together for unique. Equal paths arise when the file holds both `src\a.cpp` and
  // "src/a.cpp" and only the second names a file.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace zarovadav2::tree
