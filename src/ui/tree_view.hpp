#pragma once

// The file tree below the left panel's separator: a row-virtualised scroll area that lays out
// only the rows inside its viewport (plus one), each with its indent, tri-state check box, caret
// or dot, icon and name, and the right-click menu of a row. Window thread only.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/state.hpp"

namespace zarovadav2::ui {

using VisibleRows = std::vector<std::pair<std::size_t, unsigned>>;

struct RowRange {
  std::size_t first = 0;
  std::size_t end = 0;  // not included

  bool operator==(const RowRange&) const = default;
};

// The rows to lay out for a viewport from `top` to `bottom` (content points) at `pitch` points a
// row: floor(top / pitch) to ceil(bottom / pitch) + 1, shifted back to end at `count` keeping its
// span.
RowRange visible_row_range(float top, float bottom, float pitch, std::size_t count);

// The nominal height of one row: max(0.86 x the interactive height, 18).
float tree_line_height(float interact_height);

// The icon of a file's extension (lower-case, no dot); the default file glyph when it has none.
// The table is built on first use, once, under a one-time guard.
std::string_view extension_icon(std::string_view extension);

// The icon of a node: folder or folder-open by `expanded` for a folder, else by its extension.
std::string_view node_icon(const tree::TreeNode& node);

// Whether the indicator scan flagged the node: its path below the open folder, with "/" between
// components and every name as written, is in the flagged set. Never without an open folder.
bool node_flagged(const app::AppState& app, const tree::TreeNode& node);

// The fill under a row's name: none, or the selection, hover or press highlight of ImGui's
// Selectable.
enum class RowHighlight { None, Selected, Hovered, Held };

// The opaque colour a row shows under its name: the highlight's colour over the tree's fill.
ImVec4 row_fill(RowHighlight highlight);

// The colour of a name that matches the search: the theme's hyperlink colour on a plain row; on
// a highlighted row the nearest colour to it that reads at 4.5:1 on `row_fill` (the hyperlink
// colour on the selection highlight can read at 1.1:1).
ImVec4 match_text_colour(RowHighlight highlight);

// The scroll area with the rows of `rows`; `pitch` is the line height plus `spacing`.
void TreeViewport(app::AppState& app, const VisibleRows& rows, float pitch, float spacing);

// The right-click menu's contents for `node`.
void TreeNodeContextMenu(app::AppState& app, std::size_t node);

}  // namespace zarovadav2::ui
