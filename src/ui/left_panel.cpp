#include "ui/left_panel.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/preview_loading.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"
#include "ui/bodies.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/imgui_toolkit.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/multiline_field.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/spinner.hpp"
#include "ui/widgets/wrap_row.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

constexpr float kPresetsMaxHeight = 80;
// The rows the tree keeps in view at any window size and UI size.
constexpr int kMinTreeRows = 5;
constexpr float kTokenGap = 8;

PreviewLoader& preview_loader() {
  static PreviewLoader loader = app::start_preview_load;
  return loader;
}

void queue(app::AppState& app, app::UiAction action) {
  app.pending_actions.push_back(std::move(action));
}

std::string icon(char32_t code_point) {
  return icon_utf8(code_point).data();
}

// A strip the available width by the interactive height, its content centred vertically.
void begin_row() {
  ImGui::AlignTextToFramePadding();
}

void same_row(float gap = -1) {
  ImGui::SameLine(0, gap);
}

void FolderRow(const std::optional<std::filesystem::path>& root_folder) {
  begin_row();
  widgets::label(icon(kIconFolderOpen));
  same_row();
  std::string name = "No directory selected";
  if (root_folder) {
    name = support::path_display_name(*root_folder);
    if (name == support::kInvalidPathName)
      name = support::path_to_text_lossy(*root_folder);
  }
  widgets::strong_label(name);
  if (root_folder)
    widgets::hover_text(support::path_to_text_lossy(*root_folder));
}

void FolderButtons(app::AppState& app) {
  if (widgets::button("Open")) {
    if (std::optional<std::filesystem::path> folder = pick_folder_in_frame())
      queue(app, app::UiAction{app::UiAction::StartScan{*folder}});
  }
  widgets::hover_text("Open a folder");
  same_row();
  if (widgets::button("Refresh Tree", app.root_node.has_value()) && app.root_folder)
    queue(app, app::UiAction{app::UiAction::StartScan{*app.root_folder}});
  widgets::hover_text("Re-scan the current folder");
}

// The five buttons stay on one row while the panel is wide enough; in a narrower panel (the
// default 350 points cannot hold them at any UI size) a button that would cross the edge starts
// the next line, so none is cut off.
void TreeToolbar(app::AppState& app) {
  const bool enabled = app.root_node.has_value();
  struct ToolbarButton {
    const char* label;
    app::UiAction action;
    const char* hover = nullptr;
  };
  const ToolbarButton buttons[] = {
      {"Expand All", app::UiAction{app::UiAction::ExpandAllNodes{}}},
      {"Collapse All", app::UiAction{app::UiAction::CollapseAllNodes{}}},
      {"Select All", app::UiAction{app::UiAction::SelectAllNodes{}}},
      {"Auto add", app::UiAction{app::UiAction::AutoAddSmartSelection{}},
       "Select source and high-value project files using Parcelon defaults"},
      {"Deselect All", app::UiAction{app::UiAction::DeselectAllNodes{}}},
  };
  widgets::WrapRow row(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x);
  for (const ToolbarButton& entry : buttons) {
    row.next_item(ImGui::CalcTextSize(entry.label).x + 2 * ImGui::GetStyle().FramePadding.x);
    if (widgets::button(entry.label, enabled))
      queue(app, entry.action);
    if (entry.hover)
      widgets::hover_text(entry.hover);
  }
}

void SearchBar(std::string& search_text, bool& focus_search) {
  begin_row();
  widgets::label(icon(kIconMagnifyingGlass));
  same_row();
  if (focus_search) {
    // The controls may be scrolled: bring the field into view with the focus.
    ImGui::SetScrollHereY(0.5f);
    ImGui::SetKeyboardFocusHere();
    focus_search = false;
  }
  const std::string clear = icon(kIconXCircle) + "##clear_search";
  const float clear_width = search_text.empty()
                                ? 0
                                : ImGui::CalcTextSize(clear.c_str(), nullptr, true).x +
                                      2 * ImGui::GetStyle().FramePadding.x +
                                      ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - clear_width));
  ImGui::InputTextWithHint("##search", "Search files...", &search_text);
  widgets::record_last_item(widgets::WidgetKind::TextField, "Search files...");
  if (search_text.empty())
    return;
  same_row();
  if (widgets::small_button(clear))
    search_text.clear();
  widgets::hover_text("Clear search");
}

void PresetEditButtons(app::AppState& app) {
  if (widgets::small_button(icon(kIconPlus) + "##add_preset"))
    app.show_add_preset = true;
  widgets::hover_text("Add new preset");
  if (app.presets.empty())
    return;
  same_row();
  if (widgets::small_button(icon(kIconTrash) + "##delete_preset"))
    app.show_delete_preset = true;
  widgets::hover_text("Delete preset");
}

// Where the preset just added was drawn this frame, when it was.
struct RevealedPreset {
  bool drawn = false;
  ImVec2 min;
  ImVec2 max;
};

// Whether the rectangle lies inside the current window's visible height (to within a point: the
// clip is whole points, a button's height need not be).
bool in_view_vertically(ImVec2 min, ImVec2 max) {
  const float top = ImGui::GetWindowPos().y;
  const float bottom = top + ImGui::GetWindowHeight();
  return min.y >= top - 1 && max.y <= bottom + 1;
}

RevealedPreset PresetButtons(app::AppState& app) {
  const std::optional<std::size_t> reveal = window_context().reveal_preset;
  RevealedPreset revealed;
  const PresetButtonSize size =
      preset_button_size(app.config.ui_scale_percent, window_context().scale.interact_height);
  ImFont* font = ImGui::GetFont();
  const float scale = font->Scale;
  font->Scale = size.font / font->FontSize;
  ImGui::PushFont(font);
  widgets::WrapRow row(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x);
  for (std::size_t i = 0; i < app.presets.size(); ++i) {
    const app::Preset& preset = app.presets[i];
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = row.button(preset.label + "##preset", size.width, size.height);
    ImGui::PopID();
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35);
      ImGui::TextUnformatted(preset.text.c_str());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
    if (clicked)
      append_preset_text(app.prompt_text, preset.text);
    if (reveal == i) {
      revealed = {true, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
      if (!in_view_vertically(revealed.min, revealed.max))
        ImGui::SetScrollHereY(1.0f);
    }
  }
  // The scale goes back first: PopFont takes the size of the font as it is then.
  font->Scale = scale;
  ImGui::PopFont();
  return revealed;
}

// A scroll asked for takes effect in the next frame, measured against the content of this one:
// a preset added in this frame needs its own area and then the controls (where they scroll) moved
// over a few frames. Gives up after a few, should the window be too small to show it whole.
void reveal_in_controls(const RevealedPreset& revealed, bool in_area) {
  constexpr int kRevealFrames = 4;
  WindowContext& context = window_context();
  const bool in_controls = in_view_vertically(revealed.min, revealed.max);
  if (!in_controls)
    ImGui::SetScrollHereY(1.0f);
  if ((in_area && in_controls) || ++context.reveal_frames >= kRevealFrames) {
    context.reveal_preset.reset();
    context.reveal_frames = 0;
    return;
  }
  request_layout_frame();
}

void PresetsArea(app::AppState& app) {
  ImGui::BeginGroup();
  PresetEditButtons(app);
  widgets::space(4);
  const PresetButtonSize size =
      preset_button_size(app.config.ui_scale_percent, window_context().scale.interact_height);
  // The area shrinks to its rows: their count follows from the width each button takes.
  const float pitch_x = size.width + ImGui::GetStyle().ItemSpacing.x;
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const auto per_line =
      std::max(1.0f, std::floor((width + ImGui::GetStyle().ItemSpacing.x) / pitch_x));
  const float lines = std::ceil(static_cast<float>(app.presets.size()) / per_line);
  const float content = lines * (size.height + ImGui::GetStyle().ItemSpacing.y);
  ImGui::BeginChild("##presets", ImVec2(0, std::min(kPresetsMaxHeight, std::max(content, 1.0f))));
  const RevealedPreset revealed = PresetButtons(app);
  const bool in_area = revealed.drawn && in_view_vertically(revealed.min, revealed.max);
  ImGui::EndChild();
  if (revealed.drawn)
    reveal_in_controls(revealed, in_area);
  ImGui::EndGroup();
}

float text_width(const std::string& text, ImFont* font = nullptr) {
  ImGui::PushFont(font ? font : ImGui::GetFont());
  const float width = ImGui::CalcTextSize(text.c_str()).x;
  ImGui::PopFont();
  return width;
}

// Left to right, each part starting the next line when it would cross the panel's edge (the
// marker count does at the default width), so none is cut off; a note wider than the whole panel
// wraps.
void TokenLine(const app::AppState& app) {
  begin_row();
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const float gap = kTokenGap + ImGui::GetStyle().ItemSpacing.x;
  widgets::WrapRow row(right);
  constexpr const char* kLabel = "Selected tokens:";
  constexpr const char* kExact = "(exact source tokens)";
  const std::string figure = std::to_string(app.selection_tokens);
  row.next_item(text_width(kLabel));
  widgets::label(kLabel);
  row.next_item(text_width(figure));
  widgets::strong_label(figure);
  row.next_item(text_width(kExact), gap);
  widgets::label(kExact);
  ImFont* small = window_context().fonts.small;
  if (app.secret_scan_running) {
    constexpr const char* kScanning = "Scanning secret indicators...";
    row.next_item(
        ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.x + text_width(kScanning, small), gap);
    widgets::spinner(ImGui::GetFontSize());
    same_row();
    widgets::small_note(kScanning);
  } else if (!app.secret_flagged_paths.empty()) {
    const std::string markers = icon(kIconWarning) + " " +
                                std::to_string(app.secret_flagged_paths.size()) + " path marker(s)";
    row.next_item(text_width(markers, small), gap);
    widgets::note(markers);
  }
}

void GenerateButtons(app::AppState& app) {
  const bool can_generate = app.root_folder && app.root_node && !app.scanning && !app.busy;
  if (widgets::button("Generate", can_generate))
    queue(app, app::UiAction{app::UiAction::GenerateReport{app.report_options}});
  widgets::hover_text("Generate a context block using the last saved options");
  same_row();
  if (widgets::button("Options", app.root_folder.has_value()))
    app.show_options_window = true;
  widgets::hover_text("Open context generation options");
  if (app.prompt_text.empty())
    return;
  // The Clear Prompt button sits at the row's right edge.
  constexpr const char* kClear = "Clear Prompt";
  const float width = ImGui::CalcTextSize(kClear).x + 2 * ImGui::GetStyle().FramePadding.x;
  same_row();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
  if (widgets::small_button(kClear))
    app.prompt_text.clear();
  widgets::hover_text("Clear the prompt text");
}

// `panel_height` is the height the panel had free where the controls begin: the prompt editor
// takes its share of what lies below it in the panel, not in the controls' own scroll area.
void PromptArea(app::AppState& app, float panel_height) {
  ImGui::BeginGroup();
  FolderRow(app.root_folder);
  widgets::space(2);
  FolderButtons(app);
  TreeToolbar(app);
  widgets::space(4);
  SearchBar(app.search_text, app.focus_search);
  widgets::space(4);
  widgets::label("Presets:");
  PresetsArea(app);
  widgets::space(4);
  TokenLine(app);
  if (!app.secret_findings.empty()) {
    if (widgets::button("Secret Findings"))
      app.show_findings_window = true;
    widgets::hover_text("Open the latest generation-time secret findings");
  }
  widgets::space(4);
  widgets::label("Prompt:");
  const float height = prompt_editor_height(panel_height - ImGui::GetCursorPosY());
  widgets::multiline_field("##prompt", app.prompt_text, "Enter your prompt or question here...",
                           ImVec2(ImGui::GetContentRegionAvail().x, height));
  widgets::space(4);
  GenerateButtons(app);
  ImGui::EndGroup();
}

void ScanningRow() {
  begin_row();
  widgets::spinner(ImGui::GetFontSize());
  same_row();
  widgets::label("Scanning directory...");
}

void Placeholder() {
  widgets::label_in_middle("Open a directory (File > Open Directory...)");
}

void Tree(app::AppState& app) {
  const VisibleRows& rows = visible_rows(app);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float pitch = tree_line_height(window_context().scale.interact_height) + spacing;
  TreeViewport(app, rows, pitch, spacing);
}

void preview_trigger(app::AppState& app, std::optional<std::size_t> before) {
  if (before && !app.preview_node) {
    app.preview_data.reset();
    return;
  }
  if (app.preview_node && app.preview_node != before && preview_loader())
    preview_loader()(app, *app.preview_node);
}

}  // namespace

void set_preview_loader(PreviewLoader loader) {
  preview_loader() = std::move(loader);
}

const VisibleRows& visible_rows(const app::AppState& app) {
  struct Memo {
    const app::AppState* state = nullptr;
    const tree::TreeNode* data = nullptr;
    std::size_t size = 0;
    std::uint64_t revision = 0;
    std::optional<std::size_t> root;
    std::string query;
    VisibleRows rows;
  };
  static Memo memo;
  if (memo.state == &app && memo.data == app.tree.data() && memo.size == app.tree.size() &&
      memo.revision == app.tree_revision && memo.root == app.root_node &&
      memo.query == app.search_text)
    return memo.rows;
  memo.state = &app;
  memo.data = app.tree.data();
  memo.size = app.tree.size();
  memo.revision = app.tree_revision;
  memo.root = app.root_node;
  memo.query = app.search_text;
  memo.rows.clear();
  if (app.root_node && *app.root_node < app.tree.size())
    tree::search_tree(app.tree, *app.root_node, 0, support::to_lower(app.search_text), memo.rows);
  return memo.rows;
}

PresetButtonSize preset_button_size(int ui_scale_percent, float interact_height) {
  const float s = static_cast<float>(std::clamp(ui_scale_percent, 85, 150)) / 100.0f;
  return {std::clamp(13 * s, 12.0f, 18.0f), std::clamp(96 * s, 88.0f, 160.0f),
          std::max(1.08f * interact_height, 26.0f)};
}

void append_preset_text(std::string& prompt, std::string_view text) {
  const std::string_view trimmed = support::trim(text);
  if (trimmed.empty())
    return;
  if (!support::trim(prompt).empty())
    prompt += "\n\n";
  prompt += trimmed;
}

float prompt_editor_height(float available_height) {
  return std::clamp(0.3f * available_height, 80.0f, 120.0f);
}

// The room the panel keeps below the controls: the separator with the spacing around it, and
// the tree's scroll area high enough for `kMinTreeRows` rows with a horizontal scroll bar under
// them.
float tree_room(float pitch) {
  const ImGuiStyle& style = ImGui::GetStyle();
  return 2 * style.ItemSpacing.y + 1 + kMinTreeRows * pitch + style.ScrollbarSize;
}

// The controls above the tree, in a scroll area of their own that is exactly as high as they
// are while the panel has room for them and the tree's rows; when it has not (a small window, a
// large UI size), the area is what is left and scrolls. Their height is measured as they are
// drawn and used from the next frame on; a change asks for one more frame.
void Controls(app::AppState& app, float pitch) {
  WindowContext& context = window_context();
  const float available = ImGui::GetContentRegionAvail().y;
  const float room = std::max(ImGui::GetFrameHeight(), available - tree_room(pitch));
  const float measured = context.left_controls_height;
  const bool fits = measured > 0 && measured <= room;
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground;
  if (fits)
    flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild("##controls", ImVec2(0, fits ? measured : room), false, flags);
  PromptArea(app, available);
  const float height = ImGui::GetItemRectSize().y;
  ImGui::EndChild();
  widgets::record_last_item(widgets::WidgetKind::Panel, "##controls");
  if (height != measured) {
    context.left_controls_height = height;
    request_layout_frame();
  }
}

void LeftPanel(app::AppState& app) {
  const std::optional<std::size_t> before = app.preview_node;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  Controls(app, tree_line_height(window_context().scale.interact_height) + spacing);
  widgets::separator();
  if (app.root_node)
    Tree(app);
  else if (app.scanning)
    ScanningRow();
  else
    Placeholder();
  preview_trigger(app, before);
}

}  // namespace zarovadav2::ui
