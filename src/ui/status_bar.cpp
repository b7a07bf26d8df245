/*
 * Draws the status panel: the message at the left and the activity and figures at the right, on
 * one row or two. `StatusMessage` drives it and calls `StatusBar`, which returns the left edge of
 * what it drew. The width found that way is stored in `window_context()` and decides the layout of
 * later frames, so a changed width asks for another frame. `status_panel_height` uses the same
 * `status_layout`, so its height and the rows drawn agree as long as the text and the stored width
 * stay the same.
 */
#include "ui/status_bar.hpp"

#include <algorithm>
#include <optional>

#include "app/actions.hpp"
#include "app/status_figures.hpp"
#include "ui/icon_glyphs.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/right_to_left_row.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

ImVec4 to_imvec(app::StatusColour colour) {
  return ImVec4(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1.0f);
}

char32_t glyph_for(std::string_view emoji) {
  if (emoji == "📊")
    return kIconChartBar;
  if (emoji == "📝")
    return kIconNotePencil;
  if (emoji == "📁")
    return kIconFolder;
  // Any other emoji ends up here, so a new one needs its own case to get a different glyph.
  return kIconFolderOpen;
}

void figure(widgets::RightToLeftRow& row, const app::StatusFigure& item, const ImVec4& colour) {
  row.label(status_display_text(item.text), colour);
  // Attaches to the last item drawn, so it must come before the separator.
  widgets::hover_text(item.hover);
  row.separator();
}

void optional_figure(widgets::RightToLeftRow& row, const std::optional<app::StatusFigure>& item,
                     const ImVec4& colour) {
  if (item)
    figure(row, *item, colour);
}

}  // namespace

std::string status_display_text(std::string_view text) {
  const app::EmojiSplit split = app::split_status_emoji(text);
  // Without an emoji the text is returned unchanged; otherwise the icon glyph, a space and the
  // rest are joined.
  if (split.emoji.empty())
    return std::string(text);
  std::string shown = icon_utf8(glyph_for(split.emoji)).data();
  shown += ' ';
  shown += split.rest;
  return shown;
}

namespace {

// The message and the figures share one row while both fit across the panel; when they do not,
// the message wraps across the whole width and the figures take the row below it.
struct StatusLayout {
  bool own_rows = false;
  float message_height = 0;
};

StatusLayout status_layout(std::string_view message, float row_height) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Kept at 1 or more, because `CalcTextSize` does not wrap for a width of 0 or less.
  const float width = std::max(1.0f, ImGui::GetIO().DisplaySize.x - 2 * style.WindowPadding.x);
  const char* begin = message.data();
  const char* end = begin + message.size();
  const float one_line = ImGui::CalcTextSize(begin, end).x;
  // With 1000 points across and spacing 8, a 600-wide message and 380 of figures take 988 and
  // share a row; 400 of figures make 1008 and give the message its own.
  if (one_line + style.ItemSpacing.x + window_context().status_figures_width <= width)
    return {false, row_height};
  return {true, ImGui::CalcTextSize(begin, end, false, width).y};
}

}  // namespace

float status_panel_height(const app::AppState& app, float row_height) {
  const StatusLayout layout = status_layout(app.status_text, row_height);
  if (!layout.own_rows)
    return row_height;
  // A wrapped message 34 high, spacing 4 and a row of 20 give 58.
  return layout.message_height + ImGui::GetStyle().ItemSpacing.y + row_height;
}

void StatusMessage(app::AppState& app) {
  const ImVec4 colour = to_imvec(app::status_colour(app.status_kind));
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const StatusLayout layout = status_layout(app.status_text, ImGui::GetFrameHeight());
  float figures_left = 0;
  if (layout.own_rows) {
    ImGui::PushTextWrapPos(0);
    widgets::coloured_label(app.status_text, colour);
    widgets::hover_text(app.status_text);
    ImGui::PopTextWrapPos();
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, start.y + layout.message_height + ImGui::GetStyle().ItemSpacing.y));
    figures_left = StatusBar(app);
  } else {
    // The figures first, so the message knows where they begin: while the figures' width is
    // being measured anew, a long message is cut before them rather than running under them.
    figures_left = StatusBar(app);
    ImGui::SetCursorScreenPos(start);
    // Figures reaching past the start leave the message no width rather than a negative one.
    const float message_right = std::max(start.x, figures_left - ImGui::GetStyle().ItemSpacing.x);
    const ImVec2 window = ImGui::GetWindowPos();
    ImGui::PushClipRect(window, ImVec2(message_right, window.y + ImGui::GetWindowSize().y), true);
    ImGui::AlignTextToFramePadding();
    widgets::coloured_label(app.status_text, colour);
    widgets::hover_text(app.status_text);
    ImGui::PopClipRect();
  }
  const float figures_width =
      ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - figures_left;
  float& stored = window_context().status_figures_width;
  // The layout above used the old width, so a change asks for one more frame; an equal width asks
  // for none, which lets the layout come to rest.
  if (figures_width != stored) {
    stored = figures_width;
    request_layout_frame();
  }
}

float StatusBar(app::AppState& app) {
  const app::StatusFigures figures = app::status_figures(app);
  const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Items are placed from the right edge leftwards, so call order is the reverse of reading order:
  // the activity ends up rightmost and the directories leftmost.
  widgets::RightToLeftRow row(right, ImGui::GetFrameHeight());
  switch (figures.activity) {
    case app::StatusActivity::Scanning:
      if (row.button(app::kCancelScanLabel))
        app::push_action(app, app::UiAction{app::UiAction::CancelScan{}});
      break;
    case app::StatusActivity::Generating:
      row.weak_small_label(app::kGeneratingLabel);
      break;
    case app::StatusActivity::Idle:
      break;
  }
  if (figures.activity != app::StatusActivity::Idle) {
    row.spinner();
    row.separator();
  }
  optional_figure(row, figures.tokens, text);
  optional_figure(row, figures.prompt_length, text);
  figure(row, figures.files, to_imvec(app::selection_colour(figures.files_shade)));
  optional_figure(row, figures.size, text);
  optional_figure(row, figures.directories, text);
  return row.left_edge();
}

}  // namespace zarovadav2::ui
