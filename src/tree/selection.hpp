#pragma once

// Saved selections: the check marks of a tree written to and read from a selection file, their
// error texts, and the checked files as the file list of a generation or a pack run.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/enumerations.hpp"
#include "records/version.hpp"
#include "support/error.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::tree {

// A saved selection: the check mark of every node below the root, keyed by the node's path
// relative to the opened folder (display names joined with "/").
struct SelectionData {
  std::string app_version;
  std::string timestamp;  // local RFC 3339 time of the save
  std::string root_path;  // the opened folder as text
  std::unordered_map<std::string, records::CheckState> selection;

  bool operator==(const SelectionData&) const = default;
};

using CheckStateMap = std::unordered_map<std::string, records::CheckState>;
using SelectionPathMap = std::unordered_map<std::string, std::size_t>;

// The node at `index` and everything below it, keyed by `parent_rel` joined with display names.
void collect_check_states(const std::vector<tree::TreeNode>& nodes, std::size_t index,
                          const std::string& parent_rel, CheckStateMap& map);
void build_selection_path_map(const std::vector<tree::TreeNode>& nodes, std::size_t index,
                              const std::string& parent_rel, SelectionPathMap& map);

// Writes the tree's marks to `file` (through a temporary file and a rename). Error: "Invalid root
// node ID during save."; `selection_file_create_error` when the file cannot be made (no folder,
// no permission, a link or a folder in its place); `selection_write_error` when filling it or
// putting it in place fails (a full disk, a file-size limit). Temporary files that killed saves
// left in the file's folder are removed first.
support::Result<void> save_selection(const tree::TreeState& tree,
                                     const std::filesystem::path& file);

// Reads `file` and applies its marks to the nodes whose keys it holds; the caller compares
// `root_path` with the open folder and recomputes folder marks and token totals. The file is read
// as `support::read_named_input` reads it (a regular file or a FIFO, at most 64 MiB); a refused
// one gives "Failed to open selection file '{file}': {cause}", such as "File is larger than
// 64 MiB" or "Not a regular file".
support::Result<SelectionData> load_selection(tree::TreeState& tree,
                                              const std::filesystem::path& file);

// Parses one selection file's content; errors carry the line and column.
support::Result<SelectionData> read_selection_data(std::string_view content);

// The file's checked entries that name existing files inside `root`, as sorted, unique,
// root-relative paths with forward slashes. Entries that would leave `root` are skipped. The file
// is read and refused as by `load_selection`.
support::Result<std::vector<std::string>> load_selection_paths(const std::filesystem::path& root,
                                                               const std::filesystem::path& file);

std::string selection_file_create_error(const std::filesystem::path& file, std::string_view cause);
std::string selection_file_open_error(const std::filesystem::path& file, std::string_view cause);
std::string selection_file_parse_error(const std::filesystem::path& file, std::string_view cause);
std::string selection_write_error(std::string_view cause);

// One checked file for a generation request: `path` is its root-relative text (lossy UTF-8),
// `name` the file system's own bytes below the root, which differ where the name is not UTF-8.
struct RequestFilePath {
  std::string path;
  std::string name;
};

// The next checked file of the node list at or after `position`; for a generation request, which
// hands its root folder in directly.
std::optional<RequestFilePath> next_checked_file_path_for_request(
    const std::vector<tree::TreeNode>& nodes, std::size_t& position,
    const std::filesystem::path& root_folder);

// Consumes `selection` in its own order: the next Checked entry whose key names an existing file
// inside `root`, as written or else with backslashes read as "/".
std::optional<std::string> next_existing_selected_file(
    std::unordered_map<std::string, records::CheckState>& selection,
    const std::filesystem::path& root);

}  // namespace zarovadav2::tree
