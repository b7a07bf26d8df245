#pragma once

// The text drawing of the file tree in project reports.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/enumerations.hpp"
#include "support/time.hpp"

namespace zarovadav2::report {

// The fields a report reads of one tree node; the window's tree nodes carry the same fields under
// the same names.
struct ReportNode {
  std::filesystem::path path;  // absolute
  std::string size_text;
  std::optional<support::SystemTime> modified;
  bool is_dir = false;
  bool is_binary = false;
  std::vector<std::size_t> children;  // indices into the node list, in display order
  records::CheckState check = records::CheckState::Unchecked;
};

// A read-only view of the tree: its nodes and the index of its root, if any.
struct ReportTree {
  std::span<const ReportNode> nodes;
  std::optional<std::size_t> root;
};

// The root's name, then one line per node with box-drawing connectors. With `selected_only`,
// unchecked nodes and everything below them are left out. "(No directory loaded)" without a root;
// "(Root directory not selected)" when only the selection is drawn and the root is unchecked.
std::string render_report_tree(const ReportTree& tree, bool selected_only);

// Appends the line of node `index` and the lines of its subtree to `buffer`. An index outside the
// node list is logged and skipped.
void generate_tree_string(std::span<const ReportNode> nodes, std::string& buffer, std::size_t index,
                          std::string_view prefix, bool is_last, bool selected_only);

}  // namespace zarovadav2::report
