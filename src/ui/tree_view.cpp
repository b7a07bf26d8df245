/*
 * Draws the file tree as a scrolled list of rows, building widgets only for the rows in view.
 * `TreeViewport` turns the scroll position into a range of rows, places each at its index times
 * the pitch, and draws its check box, expand mark and name, with a context menu on the name.
 * Clicks that change the tree are queued as actions on the application state, so the nodes stay as
 * they are while rows are drawn; choosing a node for preview is written to the state at once.
 * Colours of names that match the search are picked against the fill ImGui is about to paint under
 * them.
 */
#include "ui/tree_view.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/text_contrast.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"
#include "tree/path_map.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/label_colours.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

constexpr float kMinLineHeight = 18;
constexpr float kLineHeightShare = 0.86f;
constexpr float kRowSpacing = 1;
// The share of the box's width left free on every side of the partial mark: a box 20 wide gets an
// inset of 6 and a square 8 wide.
constexpr float kPartialInset = 0.3f;
const ImVec4 kErrorRed(1, 0, 0, 1);

struct IconEntry {
  const char* extension;
  char32_t glyph;
};

// Extensions are written without a dot in lower case and are compared exactly as the node holds
// them. If one were listed twice, the first entry would win, since `emplace` keeps the existing
// key.
constexpr IconEntry kExtensionIcons[] = {
    {"rs", kIconFileRs},
    {"toml", kIconGearSix},
    {"md", kIconFileMd},
    {"html", kIconFileHtml},
    {"htm", kIconFileHtml},
    {"css", kIconFileCss},
    {"js", kIconFileJs},
    {"jsx", kIconFileJsx},
    {"ts", kIconFileTs},
    {"tsx", kIconFileTsx},
    {"py", kIconFilePy},
    {"java", kIconCoffee},
    {"c", kIconFileC},
    {"h", kIconCodeSimple},
    {"hpp", kIconCodeSimple},
    {"cpp", kIconFileCpp},
    {"cs", kIconFileCode},
    {"php", kIconFileCode},
    {"go", kIconGoogleLogo},
    {"rb", kIconDiamond},
    {"swift", kIconBird},
    {"kt", kIconTriangle},
    {"json", kIconBracketsCurly},
    {"yaml", kIconListBullets},
    {"yml", kIconListBullets},
    {"xml", kIconCode},
    {"sh", kIconTerminalWindow},
    {"bash", kIconTerminalWindow},
    {"ps1", kIconTerminal},
    {"sql", kIconDatabase},
    {"lock", kIconLockSimple},
    {"gitignore", kIconGitBranch},
    {"dockerfile", kIconPackage},
    {"patch", kIconBandaids},
    {"diff", kIconGitDiff},
    {"png", kIconImage},
    {"jpg", kIconImage},
    {"jpeg", kIconImage},
    {"bmp", kIconImage},
    {"tiff", kIconImage},
    {"gif", kIconGif},
    {"ico", kIconImageSquare},
    {"svg", kIconFileSvg},
    {"pdf", kIconFilePdf},
    {"txt", kIconFileText},
    {"doc", kIconFileDoc},
    {"docx", kIconMicrosoftWordLogo},
    {"xls", kIconMicrosoftExcelLogo},
    {"xlsx", kIconMicrosoftExcelLogo},
    {"ppt", kIconMicrosoftPowerpointLogo},
    {"pptx", kIconMicrosoftPowerpointLogo},
    {"zip", kIconFileZip},
    {"rar", kIconFileArchive},
    {"gz", kIconFileArchive},
    {"tar", kIconFileArchive},
    {"7z", kIconFileArchive},
    {"mp3", kIconFileAudio},
    {"wav", kIconFileAudio},
    {"mp4", kIconFileVideo},
    {"mov", kIconFileVideo},
    {"avi", kIconFileVideo},
    {"cfg", kIconGear},
    {"conf", kIconGear},
    {"ini", kIconGear},
    {"log", kIconScroll},
    {"exe", kIconGearFine},
    {"dll", kIconGearFine},
    {"so", kIconGearFine},
    {"a", kIconGearFine},
    {"lib", kIconGearFine},
    {"o", kIconGearFine},
};
// Adding or removing an entry means changing this count as well.
static_assert(std::size(kExtensionIcons) == 71);

using IconMap = std::unordered_map<std::string_view, std::string>;

// The map is filled once, on first use. Its keys view string literals and its values own the UTF-8
// text, so views of either last as long as the process.
const IconMap& extension_icons() {
  static std::once_flag once;
  static IconMap map;
  std::call_once(once, [] {
    for (const IconEntry& entry : kExtensionIcons)
      map.emplace(entry.extension, icon_utf8(entry.glyph).data());
  });
  return map;
}

// Converts a glyph on its first request and keeps the text. An unordered_map never moves its
// elements when it grows, so references handed out earlier stay valid.
const std::string& glyph(char32_t code_point) {
  static std::unordered_map<char32_t, std::string> glyphs;
  auto [it, added] = glyphs.try_emplace(code_point);
  if (added)
    it->second = icon_utf8(code_point).data();
  return it->second;
}

app::UiAction node_action(auto action) {
  return app::UiAction{action};
}

// Only appends to the list, so references into `app.tree` held by the row being drawn stay good
// after a click.
void queue(app::AppState& app, app::UiAction action) {
  app.pending_actions.push_back(std::move(action));
}

// The tri-state box: ticked for Checked and Partial, Partial with a filled square over it. The
// widget's own flip is dropped: the mark changes when the queued toggle is carried out.
void check_box(app::AppState& app, std::size_t node, records::CheckState check,
               std::string_view name) {
  // A local copy for ImGui to flip; the node's own state is not touched here.
  bool ticked = check != records::CheckState::Unchecked;
  const bool clicked = ImGui::Checkbox("##check", &ticked);
  widgets::record_last_item(widgets::WidgetKind::Button, "check:" + std::string(name));
  // The item rectangle is still that of the check box, because nothing else has been submitted
  // since. Another widget placed before this block would move the mark.
  if (check == records::CheckState::Partial) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float inset = kPartialInset * (max.x - min.x);
    const ImVec2 inner_min(min.x + inset, min.y + inset);
    const ImVec2 inner_max(max.x - inset, max.y - inset);
    ImGui::GetWindowDrawList()->AddRectFilled(
        inner_min, inner_max, ImGui::GetColorU32(window_context().colours.strong_text));
    widgets::record_rect(widgets::WidgetKind::Image, "partial:" + std::string(name), inner_min,
                         inner_max);
  }
  if (clicked)
    queue(app, node_action(app::UiAction::ToggleCheckState{node}));
}

void toggle_column(app::AppState& app, const tree::TreeNode& at, std::size_t node,
                   std::string_view name) {
  ImGui::SameLine();
  // A file has nothing to expand, so it gets a dot that takes no clicks.
  if (!at.is_dir) {
    widgets::weak_label(glyph(kIconDotOutline));
    return;
  }
  const std::string& caret = glyph(at.expanded ? kIconCaretDown : kIconCaretRight);
  // The explicit size limits the clickable area to the caret; with a zero width a Selectable would
  // stretch across the rest of the row and cover the name.
  const ImVec2 size = ImGui::CalcTextSize(caret.c_str());
  const std::string id = caret + "##toggle";
  const bool clicked = ImGui::Selectable(id.c_str(), false, 0, size);
  widgets::record_last_item(widgets::WidgetKind::Button, "toggle:" + std::string(name));
  if (clicked)
    queue(app, node_action(app::UiAction::ToggleExpandState{node}));
}

// The fill ImGui's Selectable draws under a row this frame. Its hover and press come from the
// last frame (the colour is chosen before the row is drawn); the frames drawn after every input
// catch up with it.
RowHighlight row_highlight(ImGuiID id, bool selected) {
  // Mirrors ImGui's own order: held wins over hovered, and hovered over selected. An item that is
  // active but no longer under the pointer does not count as held.
  const ImGuiContext& g = *GImGui;
  const bool hovered = g.HoveredIdPreviousFrame == id || g.HoveredId == id;
  if (hovered && g.ActiveId == id)
    return RowHighlight::Held;
  if (hovered)
    return RowHighlight::Hovered;
  return selected ? RowHighlight::Selected : RowHighlight::None;
}

// The query must already be in lower case, as only the name is lowered here. The empty query is
// ruled out first because `find` would report it in every name.
bool highlighted(std::string_view name, std::string_view lowered_query) {
  return !lowered_query.empty() && support::to_lower(name).find(lowered_query) != std::string::npos;
}

void name_label(app::AppState& app, const tree::TreeNode& at, std::size_t node,
                const std::string& name, bool flagged, std::string_view lowered_query) {
  ImGui::SameLine();
  std::string text(node_icon(at));
  text += ' ';
  text += name;
  if (flagged) {
    text += "  ";
    text += glyph(kIconKey);
  }
  const bool link = highlighted(name, lowered_query);
  // ImGui does not show what follows "##", but it counts towards the id. The same string must go
  // to `GetID` and to `Selectable`, under the same id stack, or the highlight would be looked up
  // for another item.
  const std::string id = text + "##name";
  const bool selected = app.preview_node == node;
  if (link)
    ImGui::PushStyleColor(ImGuiCol_Text,
                          match_text_colour(row_highlight(ImGui::GetID(id.c_str()), selected)));
  const bool clicked =
      ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
  widgets::record_last_item(link ? widgets::WidgetKind::Heading : widgets::WidgetKind::Button,
                            text);
  // Popped before the tooltip and the context menu, so their text does not take on the match
  // colour.
  if (link)
    ImGui::PopStyleColor();
  if (flagged)
    widgets::hover_text("Secret-like text was detected in this file.");
  // Applies to folders as well as files.
  if (clicked)
    app.preview_node = node;
  // `AllowDoubleClick` makes the Selectable report the second press too. The first click has then
  // already chosen the node, and the second adds one toggle.
  if (clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    queue(app, node_action(app::UiAction::ToggleExpandState{node}));
  // Opens on a right click on the name, the last item submitted. The row's pushed id keeps
  // "##context" distinct from that of other rows.
  if (ImGui::BeginPopupContextItem("##context")) {
    TreeNodeContextMenu(app, node);
    ImGui::EndPopup();
  }
}

// `node` must be a valid index, which `TreeViewport` checks, and `query` must be in lower case.
void tree_row(app::AppState& app, std::size_t node, unsigned depth, std::string_view query) {
  const tree::TreeNode& at = app.tree[node];
  const std::string name = tree::display_name(at);
  const bool flagged = node_flagged(app, at);
  // Rounds the indent to 1/32 of a point: depth 1 with a spacing of 18.3 gives 585.6, rounded to
  // 586, so 18.3125.
  const float indent =
      std::round(static_cast<float>(depth) * ImGui::GetStyle().IndentSpacing * 32) / 32;
  if (indent > 0) {
    ImGui::Dummy(ImVec2(indent, 1));
    // Zero spacing here keeps the check box exactly at the indent, without the usual gap between
    // items.
    ImGui::SameLine(0, 0);
  }
  check_box(app, node, at.check, name);
  toggle_column(app, at, node, name);
  name_label(app, at, node, name, flagged, query);
}

// Call it only while a popup is being drawn, since it closes the current one when clicked.
bool menu_button(std::string_view text) {
  if (!widgets::button(text))
    return false;
  ImGui::CloseCurrentPopup();
  return true;
}

}  // namespace

// Blends the layers from the bottom up and returns an opaque colour, so that contrast can be
// measured against what is really seen. The cases must stay in step with the fills `Selectable`
// uses for its three states.
ImVec4 row_fill(RowHighlight highlight) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The tree's scroll area over the left panel's fill.
  app::Colour fill = app::over(colour_of(style.Colors[ImGuiCol_ChildBg]),
                               colour_of(window_context().colours.panel_fill));
  switch (highlight) {
    case RowHighlight::None:
      break;
    case RowHighlight::Selected:
      fill = app::over(colour_of(style.Colors[ImGuiCol_Header]), fill);
      break;
    case RowHighlight::Hovered:
      fill = app::over(colour_of(style.Colors[ImGuiCol_HeaderHovered]), fill);
      break;
    case RowHighlight::Held:
      fill = app::over(colour_of(style.Colors[ImGuiCol_HeaderActive]), fill);
      break;
  }
  return ImVec4(fill.r, fill.g, fill.b, 1);
}

// On a plain row the usual label colour applies. On a highlighted one the link colour is fitted to
// that row's fill, as it may be hard to read there.
ImVec4 match_text_colour(RowHighlight highlight) {
  const ImVec4& link = window_context().colours.hyperlink;
  if (highlight == RowHighlight::None)
    return label_colour(link);
  const app::Colour shown = app::readable_text(colour_of(link), colour_of(row_fill(highlight)));
  return ImVec4(shown.r, shown.g, shown.b, 1);
}

// Returns a half-open range with one spare row at the end. Top 100, bottom 300 and pitch 20 give
// rows 5 up to but not including 16. With only 12 rows the range keeps its length of 11 and slides
// back to 1 up to 12, so a scroll position past a shortened list still shows rows. No rows give an
// empty range, as does a pitch of zero or less.
RowRange visible_row_range(float top, float bottom, float pitch, std::size_t count) {
  if (pitch <= 0)
    return {};
  const auto floor_rows = static_cast<long long>(std::floor(std::max(0.0f, top) / pitch));
  const auto ceil_rows = static_cast<long long>(std::ceil(std::max(0.0f, bottom) / pitch));
  long long first = floor_rows;
  long long end = ceil_rows + 1;
  const auto lines = static_cast<long long>(count);
  if (end > lines) {
    const long long span = std::max(0LL, end - first);
    end = lines;
    first = std::max(0LL, lines - span);
  }
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, end))};
}

// An interactive height of 25 gives 21.5; one of 20 gives 17.2, which is raised to 18.
float tree_line_height(float interact_height) {
  return std::max(kLineHeightShare * interact_height, kMinLineHeight);
}

std::string_view extension_icon(std::string_view extension) {
  const IconMap& map = extension_icons();
  auto it = map.find(extension);
  return it == map.end() ? std::string_view(glyph(kIconFile)) : std::string_view(it->second);
}

// A file without an extension looks up the empty string, which is not in the table, and gets the
// plain file icon. The returned view points into the static icon texts, not into the node.
std::string_view node_icon(const tree::TreeNode& node) {
  if (node.is_dir)
    return glyph(node.expanded ? kIconFolderOpen : kIconFolder);
  return extension_icon(node.extension.value_or(""));
}

// Without a root no relative path can be formed. The test for an empty set also spares building
// that path for each drawn row when nothing is flagged.
bool node_flagged(const app::AppState& app, const tree::TreeNode& node) {
  if (!app.root_folder || app.secret_flagged_paths.empty())
    return false;
  // The scan names each file as the tree holds it, so a `\` in a name stays part of it.
  return app.secret_flagged_paths.contains(tree::root_relative_text(node.path, *app.root_folder));
}

// `pitch` is the distance from one row's top to the next, and `spacing` is the part of it that
// lies between rows.
void TreeViewport(app::AppState& app, const VisibleRows& rows, float pitch, float spacing) {
  if (!ImGui::BeginChild("##tree_scroll", ImVec2(0, 0), false,
                         ImGuiWindowFlags_HorizontalScrollbar)) {
    // ImGui requires `EndChild` even when `BeginChild` returns false.
    ImGui::EndChild();
    return;
  }
  // The last row has no gap after it: 10 rows at pitch 21 with spacing 1 make 209. The lower bound
  // of 0 covers an empty list, where the sum would be negative.
  const float content_height = std::max(pitch * static_cast<float>(rows.size()) - spacing, 0.0f);
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetWindowHeight();
  const RowRange range = visible_row_range(top, bottom, pitch, rows.size());
  const float start_y = ImGui::GetCursorPosY();
  // Lowered once per frame here, since every row drawn compares its name against it.
  const std::string query = support::to_lower(app.search_text);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                      ImVec2(ImGui::GetStyle().ItemSpacing.x, kRowSpacing));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 1));
  for (std::size_t i = range.first; i < range.end; ++i) {
    if (i >= rows.size())
      break;
    const auto [node, depth] = rows[i];
    // The rows hold indexes into the tree, so one that no longer fits is skipped rather than read
    // out of bounds.
    if (node >= app.tree.size())
      continue;
    // Placed from the row's index and not from the row before it, so skipped rows keep their space
    // and differences in widget height do not add up.
    ImGui::SetCursorPosY(start_y + static_cast<float>(i) * pitch);
    // The rows share ids such as "##check", so each needs its own scope. Using the node and not
    // the row position keeps an item's id the same when rows above it appear or vanish.
    ImGui::PushID(static_cast<int>(node));
    tree_row(app, node, depth, query);
    ImGui::PopID();
  }
  ImGui::PopStyleVar(2);
  // The content's full height, so that the scroll bar spans every row.
  ImGui::SetCursorPosY(start_y);
  // Must come after the rows and start from the first row's position; otherwise the height would
  // be added below the last row drawn.
  ImGui::Dummy(ImVec2(1, content_height));
  ImGui::EndChild();
}

void TreeNodeContextMenu(app::AppState& app, std::size_t node) {
  // The index is checked before any read of the tree, and a bad one shows an error line in place
  // of the menu.
  if (node >= app.tree.size()) {
    widgets::coloured_label("Error: Node data unavailable", kErrorRed);
    return;
  }
  const tree::TreeNode& at = app.tree[node];
  widgets::strong_label(tree::display_name(at));
  widgets::small_note(support::path_to_text_lossy(at.path));
  widgets::separator();
  if (menu_button("Toggle Selection"))
    queue(app, node_action(app::UiAction::ToggleCheckState{node}));
  if (at.is_dir) {
    // Both labels queue the same toggle; only the wording follows the current state.
    if (menu_button(at.expanded ? "Collapse Node" : "Expand Node"))
      queue(app, node_action(app::UiAction::ToggleExpandState{node}));
    if (menu_button("Select All Children"))
      queue(app, node_action(app::UiAction::SelectAllChildren{node}));
    if (menu_button("Deselect All Children"))
      queue(app, node_action(app::UiAction::DeselectAllChildren{node}));
  } else if (menu_button("Preview File")) {
    // Written to the state directly, like a click on the name, but this also brings up the preview
    // panel if it was hidden.
    app.preview_node = node;
    app.show_preview_panel = true;
  }
  widgets::separator();
  if (menu_button("Open Externally"))
    queue(app, node_action(app::UiAction::OpenNodeExternally{node}));
}

}  // namespace zarovadav2::ui
