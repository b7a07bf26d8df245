/*
 * Turns a flat node list, linked by child indices, into one text drawing. render_report_tree
 * settles the special root cases and writes the root's name without a connector. From there
 * draw_children and generate_tree_string call each other, one round per level, appending to a
 * single buffer while each level hands down its own longer prefix. Recursion goes as deep as the
 * folders do, and no record of visited nodes is kept, so the child indices must not form a cycle.
 */
#include "report/report_tree.hpp"

#include "support/log.hpp"
#include "support/paths.hpp"

namespace zarovadav2::report {
namespace {

constexpr support::log::Logger kLog("zarovadav2::report::generator");

// Connectors and indents are each four characters wide, which keeps a child's connector aligned
// below its parent's name; a change to one needs the same width in the others.
constexpr std::string_view kLastConnector = "\u2514\u2500\u2500 ";
constexpr std::string_view kMiddleConnector = "\u251c\u2500\u2500 ";
constexpr std::string_view kLastIndent = "    ";
constexpr std::string_view kMiddleIndent = "\u2502   ";

bool is_shown(std::span<const ReportNode> nodes, std::size_t index, bool selected_only) {
  if (!selected_only)
    return true;
  // The bounds test must come first, as it guards the read. Any state other than Unchecked keeps
  // the node.
  return index < nodes.size() && nodes[index].check != records::CheckState::Unchecked;
}

// Without `selected_only` an index outside the list stays: it is skipped when drawn, yet it still
// decides which sibling is drawn as the last.
std::vector<std::size_t> shown_children(std::span<const ReportNode> nodes, const ReportNode& node,
                                        bool selected_only) {
  std::vector<std::size_t> shown;
  shown.reserve(node.children.size());
  for (std::size_t child : node.children) {
    if (is_shown(nodes, child, selected_only))
      shown.push_back(child);
  }
  return shown;
}

void draw_children(std::span<const ReportNode> nodes, std::string& buffer, const ReportNode& node,
                   std::string_view prefix, bool selected_only) {
  // Filtering before the loop lets the last connector fall on the last child that is kept: with A
  // checked and B unchecked after it, A is drawn as the last.
  std::vector<std::size_t> children = shown_children(nodes, node, selected_only);
  for (std::size_t i = 0; i < children.size(); ++i) {
    generate_tree_string(nodes, buffer, children[i], prefix, i + 1 == children.size(),
                         selected_only);
  }
}

}  // namespace

std::string render_report_tree(const ReportTree& tree, bool selected_only) {
  if (!tree.root)
    return "(No directory loaded)";
  if (*tree.root >= tree.nodes.size())
    return "";
  const ReportNode& root = tree.nodes[*tree.root];
  if (selected_only && root.check == records::CheckState::Unchecked)
    return "(Root directory not selected)";
  std::string buffer = support::path_display_name(root.path);
  buffer += '\n';
  draw_children(tree.nodes, buffer, root, "", selected_only);
  return buffer;
}

void generate_tree_string(std::span<const ReportNode> nodes, std::string& buffer, std::size_t index,
                          std::string_view prefix, bool is_last, bool selected_only) {
  if (index >= nodes.size()) {
    kLog.error("generate_tree_string: Invalid node ID {} encountered.", index);
    return;
  }
  const ReportNode& node = nodes[index];
  buffer += prefix;
  buffer += is_last ? kLastConnector : kMiddleConnector;
  buffer += support::path_display_name(node.path);
  buffer += '\n';
  if (!node.is_dir)
    return;
  std::string child_prefix(prefix);
  // Below a last sibling the column stays blank; below any other the bar runs on to the next
  // sibling.
  child_prefix += is_last ? kLastIndent : kMiddleIndent;
  draw_children(nodes, buffer, node, child_prefix, selected_only);
}

}  // namespace zarovadav2::report
